// Waits in poll() on the sysop's keyboard, the caller's line and the
// signal self-pipe: no CPU is spent while nobody types.
#pragma once

#include "platform/caller_line_posix.h"
#include "platform/input_waiter.h"
#include "platform/local_keyboard.h"

namespace freqhaven::platform {

class PosixInputWaiter : public InputWaiter {
 public:
  PosixInputWaiter(PosixCallerLine& line, LocalKeyboard& keyboard) : line_(line), keyboard_(keyboard) {}
  void Wait(bool watchLine, int timeoutMs) override { Wait(watchLine, timeoutMs, -1); }
  void Wait(bool watchLine, int timeoutMs, int extraFd) override;
  bool CanAnswer(bool watchLine) const override { return keyboard_.fd() >= 0 || (watchLine && line_.fd() >= 0); }

 private:
  PosixCallerLine& line_;
  LocalKeyboard& keyboard_;
};

}  // namespace freqhaven::platform
