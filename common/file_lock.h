// Waiting for a file lock that another program may hold (the database's,
// which door sessions take for an append and havensort for its run): in
// the kernel's queue, so the lock is had as soon as it is let go, but in
// short slices rather than one endless blocking flock(), so that the wait
// has an end and whoever waits can be told to stop (a hang-up, a signal).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace freqhaven {

// How long a wait for the database's lock lasts at most: far longer than
// havensort holds it for a file of a million records, or a door for one
// append, so only a holder that is stopped or hung runs into it.
inline constexpr int kLockWaitMs = 30000;

// Serves the waiter between two slices of the wait (called with 1: look
// once, do not linger) or, where no timer can be had, waits between two tries
// for up to the milliseconds given; it may throw to end the wait at once.
// An empty one does nothing, or sleeps between tries.
using LockPause = std::function<void(int ms)>;

// Takes the exclusive flock on `fd`, waiting while another holds it: true
// once it is had; false when `deadline` came first (the lock not taken).
// Other failures are RunErrors naming `path`.
bool LockExclusiveUntil(int fd, const std::string& path, std::chrono::steady_clock::time_point deadline,
                        const LockPause& pause = {});

// The deadline of a wait of kLockWaitMs from now.
inline std::chrono::steady_clock::time_point LockDeadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
}

}  // namespace freqhaven
