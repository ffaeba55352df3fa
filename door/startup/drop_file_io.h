// Reading a drop file as the BBS left it: never created, never changed.
#pragma once

#include <cstddef>
#include <string>

#include "door/startup/drop_file_text.h"

namespace freqhaven {

// No drop file is anywhere near this long; reading stops here, so a path
// that names an endless device still ends.
inline constexpr size_t kDropFileByteLimit = size_t{16} << 20;

// The bytes of the file at `path`, found without regard to case. A missing
// file: error 53, and the other open and read errors by their numbers.
DropFileBytes ReadDropFileBytes(const std::string& path);

}  // namespace freqhaven
