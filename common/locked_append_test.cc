/*
 * Checks that locked appends from several processes stay whole and in order, and that a held lock
 * or a FIFO ends in an error instead of a hang. The first test forks writers and then takes the
 * shared file apart line by line. The second holds the lock through a descriptor of its own and
 * then tries a FIFO with and without a reader.
 */
#include "common/locked_append.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/run_error.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

// Eight processes appending lines as long as a page at once: every line
// whole, none lost.
TEST(AppendLockedLineTest, EightWritersLoseAndTearNothing) {
  testing::ScratchDirectory dir("locked-append");
  const std::string path = dir.File("shared.log");
  constexpr int kWriters = 8, kLines = 300;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        // Writer, running number and 4000 copies of the writer's letter, so a mixed or cut line
        // can be recognised.
        const std::string line = std::to_string(w) + " " + std::to_string(i) + " " + std::string(4000, 'a' + w) + "\n";
        try {
          AppendLockedLine(path, line, 5000);
        } catch (...) {
          // An exception must not leave the child's branch, or the child would carry on inside the
          // test framework; status 1 tells the parent instead.
          _exit(1);
        }
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string all = testing::ReadFile(path);
  std::vector<int> next(kWriters, 0);
  size_t lines = 0;
  for (size_t at = 0, end; at < all.size(); at = end + 1) {
    end = all.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(all.c_str() + at, "%d %d", &w, &i), 2);
    ASSERT_TRUE(w >= 0 && w < kWriters);
    EXPECT_EQ(i, next[w]++);  // each writer's lines in its order
    EXPECT_EQ(all.substr(end - 4000, 4000), std::string(4000, 'a' + w));
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kWriters * kLines));
}

TEST(AppendLockedLineTest, AHeldLockAndAFifoEndWithoutAHang) {
  testing::ScratchDirectory dir("locked-append");
  const std::string path = dir.File("held.log");
  const int holder = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  // A flock belongs to the open file, not to the process, so this one blocks the append's own
  // descriptor even within one process.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  try {
    AppendLockedLine(path, "x\n", 50);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kPathFileAccessError);
  }
  // Closing the only descriptor of this open drops its lock, so the next append goes through.
  close(holder);
  AppendLockedLine(path, "x\n", 50);
  EXPECT_EQ(testing::ReadFile(path), "x\n");

  // A FIFO, with nobody reading it and with a reader: refused either way.
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Without a reader, the non-blocking open for writing fails at once. With one the open succeeds,
  // and the check for a regular file refuses it, hence the two error numbers.
  for (int expected : {kDeviceUnavailable, kBadFileMode}) {
    const int reader = expected == kBadFileMode ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    try {
      AppendLockedLine(fifo, "x\n", 50);
      ADD_FAILURE();
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), expected);
    }
    if (reader >= 0) close(reader);
  }
}

}  // namespace
}  // namespace freqhaven
