// One line appended to a file that several programs append to at once (the
// nodes of one door directory), under the same advisory lock as the
// database's appends, in one write: no line is torn or lost.
#pragma once

#include <string>
#include <string_view>

namespace freqhaven {

// Appends `line` to the regular file at `path` (created when missing).
// The lock is waited for at most `lockWaitMs`; a file that is no regular
// file (a FIFO, a device) is refused without waiting on it. A short write
// is cut back. Failures are RunErrors naming the path.
void AppendLockedLine(const std::string& path, std::string_view line, int lockWaitMs);

}  // namespace freqhaven
