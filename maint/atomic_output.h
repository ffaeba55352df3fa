// A file that appears whole or not at all: written under a temporary name
// in its own directory, flushed to the disk, then renamed over the name. A
// reader (a radio program, a mailer) never sees half of it, and a failure
// leaves what was there before.
#pragma once

#include <functional>
#include <string>

namespace freqhaven {

// Writes the file at `path` with what `writeAll` writes to the descriptor
// it is given. Something at `path` that is no regular file (a FIFO, a
// device, a directory) is refused (error 70) and left alone. The new file
// gets the mode a new file would (0666 less the umask).
void WriteFileAtomically(const std::string& path, const std::function<void(int fd)>& writeAll);

}  // namespace freqhaven
