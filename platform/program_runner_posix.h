// Runs the protocol driver on the caller's line, without a shell.
#pragma once

#include <sys/types.h>

#include "platform/caller_line_posix.h"
#include "platform/local_console.h"
#include "platform/program_runner.h"

namespace freqhaven::platform {

class PosixProgramRunner : public ProgramRunner {
 public:
  PosixProgramRunner(PosixCallerLine& line, LocalConsole& console) : line_(line), console_(console) {}
  int Run(const std::vector<std::string>& argv, int stderrFd, std::string& error) override;
  // Ends and reaps a child still running (every way out).
  void StopChild();
  // How long a child gets after SIGTERM before SIGKILL.
  int termGraceMs = 2000;

 private:
  PosixCallerLine& line_;
  LocalConsole& console_;
  pid_t child_ = -1;
};

}  // namespace freqhaven::platform
