// The background sync of a file being written: its pages reach the disk
// while the writing goes on, seen through the kernel's own count of a
// file's dirty pages (cachestat).
#include "maint/background_flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

struct CachestatRange {
  uint64_t offset;
  uint64_t length;
};
struct Cachestat {
  uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};

// Pages of [0, length) of `fd` not yet on the disk (dirty or being
// written); -1 with errno when the kernel cannot say.
int64_t PagesNotOnDisk(int fd, uint64_t length) {
  CachestatRange range{0, length};
  Cachestat stat{};
  if (::syscall(__NR_cachestat, fd, &range, &stat, 0) != 0) return -1;
  return static_cast<int64_t>(stat.dirty + stat.writeback);
}

// A new empty file in `dir`; -1 when it cannot be made.
int NewFile(const testing::ScratchDirectory& dir, const std::string& name) {
  return ::open(dir.File(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool WriteBytes(int fd, off_t size) {
  const std::vector<char> piece(1 << 20, 'x');
  for (off_t at = 0; at < size; at += static_cast<off_t>(piece.size()))
    if (::pwrite(fd, piece.data(), piece.size(), at) != static_cast<ssize_t>(piece.size())) return false;
  return true;
}

TEST(BackgroundFlushTest, WhatIsWrittenReachesTheDiskWhileTheWritingGoesOn) {
  // A file the same size written beside it, with no background sync, shows
  // that nothing else (a sync of the whole system) put the pages on the
  // disk; the kernel itself leaves dirty pages for minutes.
  const off_t size = BackgroundFlush::kFlushEvery + (1 << 20);
  const uint64_t synced = BackgroundFlush::kFlushEvery;
  std::string seen;
  for (int attempt = 0; attempt < 5; ++attempt) {
    testing::ScratchDirectory dir("freqhaven-flush");
    const int plain = NewFile(dir, "plain.dat");
    const int flushed = NewFile(dir, "flushed.dat");
    ASSERT_GE(plain, 0) << std::strerror(errno);
    ASSERT_GE(flushed, 0) << std::strerror(errno);
    ASSERT_TRUE(WriteBytes(plain, size)) << std::strerror(errno);
    {
      BackgroundFlush flush(flushed);
      ASSERT_TRUE(WriteBytes(flushed, size)) << std::strerror(errno);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int64_t left = PagesNotOnDisk(flushed, synced);
      ASSERT_GE(left, 0) << "cachestat, to see a file's dirty pages: " << std::strerror(errno);
      while (left > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = PagesNotOnDisk(flushed, synced);
      }
      EXPECT_EQ(flush.Finish(), 0);
      const int64_t plainLeft = PagesNotOnDisk(plain, synced);
      ::close(plain);
      ::close(flushed);
      if (left == 0 && plainLeft > 0) return;  // the background sync did it
      seen += " [flushed file " + std::to_string(left) + " pages left, the plain one " +
              std::to_string(plainLeft) + "]";
    }
  }
  FAIL() << "the first " << synced << " bytes never reached the disk on their own:" << seen;
}

TEST(BackgroundFlushTest, StopsAtOnceOnAFileThatDidNotGrow) {
  testing::ScratchDirectory dir("freqhaven-flush");
  const int fd = NewFile(dir, "new.dat");
  ASSERT_GE(fd, 0) << std::strerror(errno);
  BackgroundFlush flush(fd);
  EXPECT_EQ(flush.Finish(), 0);
  EXPECT_EQ(flush.Finish(), 0);  // a second stop is harmless (the destructor's)
  ::close(fd);
}

}  // namespace
}  // namespace freqhaven
