// A timer that cuts a blocking system call of this thread short: armed for
// a slice, it raises SIGALRM at this thread alone, so that a wait the
// kernel queues (a blocking flock) ends with EINTR when the slice is up and
// the waiter can look at its deadline, its keys and its signals.
#pragma once

#include <signal.h>
#include <time.h>

namespace freqhaven {

class WaitSliceTimer {
 public:
  // Installs a handler that does nothing (and does not restart the call)
  // for as long as the timer lives; the old one is put back after.
  WaitSliceTimer();
  ~WaitSliceTimer();
  WaitSliceTimer(const WaitSliceTimer&) = delete;
  WaitSliceTimer& operator=(const WaitSliceTimer&) = delete;

  // False when the system would not give a timer: the caller waits in
  // short tries instead.
  bool usable() const { return usable_; }

  // From now on, every `ms` milliseconds until Disarm: a signal that comes
  // before the call has started blocking is followed by another.
  void Arm(int ms);
  void Disarm();

 private:
  bool usable_ = false;
  timer_t timer_{};
  struct sigaction savedAction_ {};
  sigset_t savedMask_{};
};

}  // namespace freqhaven
