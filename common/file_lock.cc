#include "common/file_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/retry_interrupted.h"
#include "common/run_error.h"
#include "common/wait_slice_timer.h"

namespace freqhaven {
namespace {

// A waiter sleeps in the kernel's queue for the lock, so it has the lock
// the moment the holder lets go (a try every few milliseconds instead left
// a caller's add waiting for the next try, often tens of milliseconds
// after the lock was free). The wait is cut into slices of this length, at
// the end of each of which the deadline is looked at and the waiter's
// pause (keys, watches, signals) is served.
constexpr int kSliceMs = 10;
// What the pause is given between two slices: enough to look at the line,
// the keys and the signals once, not to keep the lock waiting.
constexpr int kLookMs = 1;

// Where no timer can be had: tries, the first quickly (an append holds the
// lock for well under a millisecond), later ones every few hundredths of a
// second.
constexpr int kFirstPauseMs = 1;
constexpr int kLongestPauseMs = 50;

bool TryLock(int fd, const std::string& path) {
  if (RetryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
  if (errno != EWOULDBLOCK) ThrowErrno(errno, path);
  return false;
}

int MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
  return static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// One slice of the kernel's wait: true once the lock is had, false when
// the slice ended first.
bool LockWithin(WaitSliceTimer& timer, int fd, const std::string& path, int ms) {
  timer.Arm(ms);
  const int result = ::flock(fd, LOCK_EX);
  const int err = errno;
  timer.Disarm();
  if (result == 0) return true;
  if (err != EINTR) ThrowErrno(err, path);
  return false;
}

}  // namespace

bool LockExclusiveUntil(int fd, const std::string& path, std::chrono::steady_clock::time_point deadline,
                        const LockPause& pause) {
  if (TryLock(fd, path)) return true;
  WaitSliceTimer timer;
  int pauseMs = kFirstPauseMs;
  for (;;) {
    const int left = MsLeft(deadline);
    if (left == 0) return false;
    if (timer.usable()) {
      if (LockWithin(timer, fd, path, std::min(kSliceMs, left))) return true;
      if (pause) pause(std::min(kLookMs, left));
      continue;
    }
    const int ms = std::min(pauseMs, left);
    if (pause) {
      pause(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    pauseMs = std::min(pauseMs * 2, kLongestPauseMs);
    if (TryLock(fd, path)) return true;
  }
}

}  // namespace freqhaven
