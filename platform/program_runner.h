// Starts an outside program (the protocol driver) on the caller's line;
// the door waits for it in its own key wait, so the sysop's keys act
// while it runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace freqhaven::platform {

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Starts argv[0] (a path, found by the caller) with the caller's line as
  // its standard input and output and `stderrFd` (or /dev/null when -1) as
  // its standard error, without a shell. False with `error` set when it
  // could not be started.
  virtual bool Start(const std::vector<std::string>& argv, int stderrFd, std::string& error) = 0;
  // Without waiting: the program's exit status once it has ended (and is
  // reaped), none while it runs or when none was started. A hang-up or
  // SIGHUP/SIGTERM while it runs ends and reaps it, then throws CarrierLost.
  virtual std::optional<int> Poll() = 0;
  // Ends a program still running: SIGTERM, which it answers by ending its
  // transfer (with the protocol's cancel on a line still up), and SIGKILL
  // after a short grace. Nothing when none runs.
  virtual void Stop() = 0;
};

}  // namespace freqhaven::platform
