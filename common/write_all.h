// Writing a whole buffer to a file descriptor: a short write goes on from
// where it stopped, and a write that takes nothing is a full disk.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace freqhaven {

// Writes all of `data` to `fd`; errors become RunErrors naming `what`.
void WriteAll(int fd, std::string_view data, const std::string& what);
// Writes `size` bytes of `data` to `fd` from `offset` on, the same way.
void WriteAllAt(int fd, const char* data, size_t size, off_t offset, const std::string& what);

}  // namespace freqhaven
