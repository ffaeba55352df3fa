// Blocks the door until the sysop's keyboard or the caller's line has
// input, or until a time-out, spending no CPU while it waits.
#pragma once

namespace freqhaven::platform {

class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  // Returns when the keyboard (or, if `watchLine`, the caller's line) may
  // have input, when `timeoutMs` (-1: none) has passed, or when a signal
  // arrived. Throws CarrierLost on a hang-up or SIGHUP/SIGTERM.
  virtual void Wait(bool watchLine, int timeoutMs) = 0;
  // Whether anybody could ever end a wait for a key: a sysop's keyboard,
  // or (with `watchLine`) a caller's line that is open.
  virtual bool CanAnswer(bool watchLine) const {
    (void)watchLine;
    return true;
  }
  // The same, also ending when `extraFd` (-1: none) is readable or hung
  // up: a child's pipe, say. A child's end wakes every wait (SIGCHLD).
  virtual void Wait(bool watchLine, int timeoutMs, int extraFd) {
    (void)extraFd;
    Wait(watchLine, timeoutMs);
  }
};

}  // namespace freqhaven::platform
