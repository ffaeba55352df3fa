// A description of its own for writing to a terminal or pipe shared with
// the BBS or the sysop's shell: theirs stays blocking, the door's never
// blocks.
#pragma once

namespace freqhaven::platform {

// A new non-blocking, close-on-exec description opened for writing on the
// FIFO or terminal `fd`; -1 when `fd` already does not block, is anything
// else (a regular file would be written from its start again) or cannot
// be opened anew.
int OpenPrivateWriter(int fd);

}  // namespace freqhaven::platform
