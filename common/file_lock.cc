#include "common/file_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {
namespace {

// The first retries come quickly (an append holds the lock for well under
// a millisecond), later ones every few hundredths of a second.
constexpr int kFirstPauseMs = 1;
constexpr int kLongestPauseMs = 50;

}  // namespace

bool LockExclusiveUntil(int fd, const std::string& path, std::chrono::steady_clock::time_point deadline,
                        const LockPause& pause) {
  int pauseMs = kFirstPauseMs;
  for (;;) {
    if (RetryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
    if (errno != EWOULDBLOCK) ThrowErrno(errno, path);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const int ms = static_cast<int>(std::min<long long>(pauseMs, left.count()));
    if (pause) {
      pause(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    pauseMs = std::min(pauseMs * 2, kLongestPauseMs);
  }
}

}  // namespace freqhaven
