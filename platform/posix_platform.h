// The Linux layers of the door, made once by the program: the caller's line
// (opened later through CallerLine::Open, from FREQHAVEN_COM1/FREQHAVEN_COM2),
// the sysop's terminal and keyboard when standard input and output are a
// terminal that is not the caller's line, the clock, the waiter and the
// program runner. Also installs the signal handling: SIGHUP and SIGTERM are
// carrier loss, SIGPIPE is ignored.
#pragma once

#include <memory>

#include "platform/caller_line_posix.h"
#include "platform/clock.h"
#include "platform/input_waiter.h"
#include "platform/local_console.h"
#include "platform/local_keyboard.h"
#include "platform/program_runner_posix.h"

namespace freqhaven::platform {

// The line and the runner are held as what they are, so that Restore()
// reaches their Linux side without a cast.
struct PosixPlatform {
  std::unique_ptr<PosixCallerLine> line;
  std::unique_ptr<LocalConsole> console;
  std::unique_ptr<LocalKeyboard> keyboard;
  std::unique_ptr<InputWaiter> waiter;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<PosixProgramRunner> runner;
  // Gives back everything taken from the host: terminal settings of the
  // sysop's terminal and of the caller's line, a running child. Safe to call
  // more than once and on every way out.
  void Restore();
};

std::unique_ptr<PosixPlatform> MakePosixPlatform();

}  // namespace freqhaven::platform
