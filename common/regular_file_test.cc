#include "common/regular_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/run_error.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

int ErrorOf(const std::string& path, int flags) {
  try {
    ::close(OpenRegularFile(path, flags));
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

TEST(RegularFileTest, OnlyARegularFileOpensAndNothingElseWaits) {
  testing::ScratchDirectory dir("regular_file_test");
  testing::WriteFile(dir.File("file"), "x");
  std::filesystem::create_symlink(dir.File("file"), dir.File("link"));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.File("dir"));
  std::filesystem::create_symlink("/dev/zero", dir.File("zero"));

  EXPECT_EQ(ErrorOf(dir.File("file"), O_RDONLY), 0);
  EXPECT_EQ(ErrorOf(dir.File("link"), O_WRONLY | O_APPEND | O_CREAT), 0);
  EXPECT_EQ(ErrorOf(dir.File("new"), O_WRONLY | O_APPEND | O_CREAT), 0);
  EXPECT_EQ(ErrorOf(dir.File("missing"), O_RDONLY), kFileNotFound);
  // What a read cannot use is as good as missing; what a write cannot
  // use, as a file it may not write. A FIFO with no reader fails the open
  // itself, one with a reader opens and is refused after.
  for (const char* name : {"fifo", "dir", "zero"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(dir.File(name), O_RDONLY), kFileNotFound);
    EXPECT_EQ(ErrorOf(dir.File(name), O_WRONLY | O_APPEND | O_CREAT), kPermissionDenied);
    EXPECT_EQ(ErrorOf(dir.File(name), O_RDWR | O_APPEND | O_CREAT), kPermissionDenied);
  }
  const int reader = ::open(dir.File("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ErrorOf(dir.File("fifo"), O_WRONLY | O_APPEND | O_CREAT), kPermissionDenied);
  ::close(reader);
}

TEST(RegularFileTest, TheFileIsBlockingOnceOpen) {
  testing::ScratchDirectory dir("regular_file_test");
  testing::WriteFile(dir.File("file"), "x");
  const int fd = OpenRegularFile(dir.File("file"), O_RDONLY);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

}  // namespace
}  // namespace freqhaven
