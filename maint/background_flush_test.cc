// The background flush of a file being written: its finished pages reach
// the disk while the writing goes on, seen through the kernel's own count
// of a file's dirty pages (cachestat).
#include "maint/background_flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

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

TEST(BackgroundFlushTest, WhatIsWrittenForGoodReachesTheDiskWhileTheRestIsWritten) {
  // The bytes said to be written go to the disk while the writing goes on,
  // not waiting for the closing fsync; the bytes after them, which the
  // writers may still be filling, are not waited for. The kernel itself
  // leaves dirty pages for minutes: when the later ones are all on the disk
  // too, a sync of the whole system did it, so try again.
  const off_t said = BackgroundFlush::kFlushEvery + 4096;
  const off_t size = 2 * BackgroundFlush::kFlushEvery;
  const uint64_t done = BackgroundFlush::kFlushEvery;
  std::string seen;
  for (int attempt = 0; attempt < 5; ++attempt) {
    testing::ScratchDirectory dir("freqhaven-flush");
    const int fd = NewFile(dir, "new.dat");
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int device = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(device, 0) << std::strerror(errno);
    BackgroundFlush flush(fd, device);
    ASSERT_TRUE(WriteBytes(fd, size)) << std::strerror(errno);
    flush.Written(said);
    const int64_t left = testing::WaitForPagesOnDisk(fd, 0, done, 10);
    ASSERT_GE(left, 0) << "cachestat, to see a file's dirty pages: " << std::strerror(errno);
    EXPECT_EQ(flush.Finish(), 0);
    const int64_t after = testing::PagesNotOnDisk(fd, said + 4096, static_cast<uint64_t>(size - said - 4096));
    ::close(device);
    ::close(fd);
    if (left == 0 && after > 0) return;
    seen += " [written ones " + std::to_string(left) + " pages left, later ones " + std::to_string(after) + "]";
  }
  FAIL() << "the first " << done << " bytes never reached the disk on their own:" << seen;
}

TEST(BackgroundFlushTest, StopsAtOnceOnAFileThatDidNotGrow) {
  testing::ScratchDirectory dir("freqhaven-flush");
  const int fd = NewFile(dir, "new.dat");
  ASSERT_GE(fd, 0) << std::strerror(errno);
  BackgroundFlush flush(fd, fd);
  flush.Written(BackgroundFlush::kFlushEvery - 1);  // less than a flush's worth
  EXPECT_EQ(flush.Finish(), 0);
  EXPECT_EQ(flush.Finish(), 0);  // a second stop is harmless (the destructor's)
  ::close(fd);
}

}  // namespace
}  // namespace freqhaven
