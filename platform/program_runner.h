// Starts an outside program (the protocol driver) on the caller's line and
// waits for it.
#pragma once

#include <string>
#include <vector>

namespace freqhaven::platform {

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs argv[0] (a path, found by the caller) with the caller's line as its
  // standard input and output and `stderrFd` (or /dev/null when -1) as its
  // standard error, without a shell, and waits. Returns its exit status, or
  // -1 with `error` set when it could not be started. A hang-up or
  // SIGHUP/SIGTERM while it runs ends and reaps it, then throws CarrierLost.
  virtual int Run(const std::vector<std::string>& argv, int stderrFd, std::string& error) = 0;
};

}  // namespace freqhaven::platform
