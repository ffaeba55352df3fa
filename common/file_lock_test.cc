/*
 * Checks how a wait for the lock begins, is served by its pause and ends: with the lock, at the
 * deadline, by an exception or as an error. The fixture opens an empty scratch file, and a
 * HeldLock on the same path plays the other program. The pause given to the wait counts its calls,
 * lets the holder go or throws, so a test can steer the wait without a second thread.
 */
#include "common/file_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "common/run_error.h"
#include "tests/support/held_lock.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Two opens of one file lock apart, as two programs do.
struct LockFixture : ::testing::Test {
  testing::ScratchDirectory dir{"file_lock_test"};
  std::string path = dir.File("FREQHAVEN.DAT");
  int fd = -1;
  void SetUp() override {
    testing::WriteFile(path, "");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  // Closing the descriptor also drops the lock a test took through it.
  void TearDown() override { ::close(fd); }
};

using LockExclusiveUntilTest = LockFixture;

TEST_F(LockExclusiveUntilTest, AFreeLockIsTakenWithoutAPause) {
  int pauses = 0;
  EXPECT_TRUE(LockExclusiveUntil(fd, path, Clock::now() + milliseconds(1000), [&](int) { ++pauses; }));
  EXPECT_EQ(pauses, 0);
  EXPECT_THROW(testing::HeldLock{path}, std::runtime_error) << "the lock was not taken";
}

TEST_F(LockExclusiveUntilTest, ALockHeldElsewhereIsWaitedForUntilTheDeadline) {
  testing::HeldLock held(path);
  int pauses = 0, longest = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(LockExclusiveUntil(fd, path, start + milliseconds(300), [&](int ms) {
    ++pauses;
    longest = std::max(longest, ms);
    ::usleep(ms * 1000);
  }));
  EXPECT_GE(Clock::now() - start, milliseconds(300));
  EXPECT_GT(pauses, 1);
  // Between timed slices the pause is asked for 1 ms; without a timer it doubles from 1 up to the
  // cap: 1, 2, 4, 8, 16, 32, 50.
  EXPECT_LE(longest, 50);
  // And without a pause of its own: a plain sleep.
  EXPECT_FALSE(LockExclusiveUntil(fd, path, Clock::now() + milliseconds(100)));
}

TEST_F(LockExclusiveUntilTest, ALockLetGoMeanwhileIsTaken) {
  testing::HeldLock held(path);
  int pauses = 0;
  EXPECT_TRUE(LockExclusiveUntil(fd, path, Clock::now() + milliseconds(5000), [&](int) {
    if (++pauses == 3) held.Release();
  }));
  // The third pause frees the lock, and the next attempt takes it before a fourth pause is due.
  EXPECT_EQ(pauses, 3);
}

// The wait cuts its sleep in the kernel short with SIGALRM: afterwards the
// signal is the program's again, as it was, and none is left pending.
TEST_F(LockExclusiveUntilTest, TheWaitsAlarmIsPutBackAfterIt) {
  testing::HeldLock held(path);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, nullptr, &before), 0);
  EXPECT_FALSE(LockExclusiveUntil(fd, path, Clock::now() + milliseconds(60)));
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGALRM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_FALSE(sigismember(&pending, SIGALRM));
}

TEST_F(LockExclusiveUntilTest, APauseThatThrowsEndsTheWait) {
  testing::HeldLock held(path);
  struct Stop {};
  EXPECT_THROW(LockExclusiveUntil(fd, path, Clock::now() + milliseconds(5000), [](int) { throw Stop{}; }), Stop);
}

// The deadline has already come, yet this throws instead of returning false: the first try runs
// before the deadline is looked at, and flock() on -1 fails with EBADF, not EWOULDBLOCK.
TEST_F(LockExclusiveUntilTest, ABadDescriptorIsARunError) {
  EXPECT_THROW(LockExclusiveUntil(-1, path, Clock::now()), RunError);
}

}  // namespace
}  // namespace freqhaven
