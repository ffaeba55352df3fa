// Files for the whole-program tests: a file's bytes read and written whole,
// the end of a long output for failure messages, and a scratch directory
// under /tmp that is removed with everything in it when the test ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace freqhaven::testing {

// The bytes of `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Makes `path` hold exactly `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);

// `bytes` with its line `n` (from 1) replaced by `text`; lines end in `end`.
std::string WithLine(std::string bytes, int n, const std::string& text, const std::string& end = "\n");

// The last `n` bytes of `text`.
std::string Tail(const std::string& text, size_t n = 400);

// Pages of [offset, offset + length) of the file `fd` that are not on the
// disk yet (dirty or being written), by the kernel's own count (cachestat);
// -1 with errno when the kernel cannot say.
int64_t PagesNotOnDisk(int fd, uint64_t offset, uint64_t length);

// Waits up to `seconds` for PagesNotOnDisk(fd, offset, length) to be 0;
// the last count (-1 when the kernel cannot say).
int64_t WaitForPagesOnDisk(int fd, uint64_t offset, uint64_t length, int seconds);

struct ScratchDirectory {
  // Makes /tmp/<prefix>-XXXXXX; throws when it cannot.
  explicit ScratchDirectory(const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

}  // namespace freqhaven::testing
