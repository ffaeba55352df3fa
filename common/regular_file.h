// Opening the system's own files (freqhaven.cfg, the drop file, the
// database, the error log) so that the open can never wait: a FIFO in
// their place would block open() until a writer came, and a device or a
// directory would be read without end or fail in odd ways. Only a regular
// file (or a link to one) is taken.
#pragma once

#include <sys/types.h>

#include <string>

namespace freqhaven {

// The descriptor of the regular file at `path`, opened with `flags` (plus
// close-on-exec and no controlling terminal), blocking as usual once open.
// Anything else in its place is refused as that open would refuse a file
// it cannot use: a read (no O_CREAT) as a missing file, error 53; an open
// that would create the file as one it may not write, error 70. The other
// open errors become RunErrors by their numbers. Never waits.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

}  // namespace freqhaven
