#include "common/retry_interrupted.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace freqhaven {
namespace {

// A call that fails `failures` times with `error`, then returns `result`.
struct FailingCall {
  int failures;
  int error;
  long result;
  int calls = 0;
  long operator()() {
    ++calls;
    if (calls <= failures) {
      errno = error;
      return -1;
    }
    return result;
  }
};

TEST(RetryInterruptedTest, RepeatsOnlyWhileInterrupted) {
  struct Case {
    int failures;
    int error;
    long result;
    long expected;
    int expectedCalls;
  } cases[] = {
      {0, 0, 7, 7, 1},         // success at once
      {3, EINTR, 7, 7, 4},     // interrupted three times, then success
      {2, EINTR, 0, 0, 3},     // interrupted, then end of file
      {1, EAGAIN, 7, -1, 1},   // another failure is returned at once
      {1, EIO, 7, -1, 1},
  };
  for (const Case& c : cases) {
    FailingCall call{c.failures, c.error, c.result};
    const long got = RetryInterrupted([&] { return call(); });
    const int error = errno;
    EXPECT_EQ(got, c.expected) << c.failures << " " << c.error;
    EXPECT_EQ(call.calls, c.expectedCalls);
    if (c.expected < 0) {
      EXPECT_EQ(error, c.error);
    }
  }
}

void Ignore(int) {}

// A real read on an empty pipe, interrupted by a signal without SA_RESTART:
// the retry reads the byte written after the interruption.
TEST(RetryInterruptedTest, ReadsThroughARealSignal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct sigaction sa {}, old {};
  sa.sa_handler = Ignore;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  int interruptions = 0;
  char c = 0;
  itimerval timer{};
  timer.it_value.tv_usec = 20000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  const ssize_t n = RetryInterrupted([&] {
    const ssize_t r = read(fds[0], &c, 1);
    if (r < 0 && errno == EINTR && ++interruptions == 1) (void)!write(fds[1], "x", 1);
    return r;
  });
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(interruptions, 1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace freqhaven
