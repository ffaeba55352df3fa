/*
 * Reads, writes and edits whole files for tests, asks the kernel which written pages still wait
 * for the disk, and ties a temporary directory to an object's lifetime. WaitForPagesOnDisk repeats
 * PagesNotOnDisk until the count is 0, the call fails or the time is up.
 */
#include "tests/support/test_files.h"

#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace freqhaven::testing {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string WithLine(std::string bytes, int n, const std::string& text, const std::string& end) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = bytes.find(end, start) + end.size();
  const size_t stop = bytes.find(end, start);
  return bytes.replace(start, stop - start, text);
}

#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

int64_t PagesNotOnDisk(int fd, uint64_t offset, uint64_t length) {
  struct {
    uint64_t offset, length;
  } range{offset, length};
  struct {
    uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
  } stat{};
  // A kernel without this call fails it with ENOSYS, which also gives -1.
  if (::syscall(__NR_cachestat, fd, &range, &stat, 0) != 0) return -1;
  return static_cast<int64_t>(stat.dirty + stat.writeback);
}

int64_t WaitForPagesOnDisk(int fd, uint64_t offset, uint64_t length, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int64_t left = PagesNotOnDisk(fd, offset, length);
  // A count of -1 ends the loop at once.
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    left = PagesNotOnDisk(fd, offset, length);
  }
  return left;
}

std::string Tail(const std::string& text, size_t n) { return text.size() > n ? text.substr(text.size() - n) : text; }

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp writes the final name over the X's in `name`.
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp " + name + ": " + std::strerror(errno));
  path = name;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code form does not throw on a failed removal, as a destructor must not.
  std::filesystem::remove_all(path, ignored);
}

}  // namespace freqhaven::testing
