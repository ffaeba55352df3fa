// The system's files come from a DOS file system, where names carry no
// case. Here every name is found without regard to case, component by
// component; the exact spelling is tried first.
#pragma once

#include <cstddef>
#include <string>

namespace freqhaven {

// The path at which `path` exists when case is ignored in each component,
// or, when it does not exist, `path` itself with the components that do
// exist spelled as found (so a new file is created under the system's own
// spelling of its name, in the directory as it is spelled on disk).
std::string FindFileNoCase(const std::string& path);

// The bytes of the regular file at `path` (found as it is spelled), at most
// `limit` of them; errors become RunErrors naming the path. A FIFO, a device
// or a directory there is refused as a missing file (error 53).
std::string ReadFileBytes(const std::string& path, size_t limit);

// The database file's name, as both programs and the download use it.
inline constexpr const char* kDatabaseFileName = "FREQHAVEN.DAT";

// The database file in the current directory, found without regard to case.
inline std::string DatabasePath() { return FindFileNoCase(kDatabaseFileName); }

}  // namespace freqhaven
