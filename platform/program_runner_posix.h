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
  bool Start(const std::vector<std::string>& argv, int stderrFd, std::string& error) override;
  std::optional<int> Poll() override;
  // Also every way out of the door (Restore()).
  void Stop() override;
  // How long a child gets after SIGTERM before SIGKILL.
  int termGraceMs = 2000;

 private:
  PosixCallerLine& line_;
  LocalConsole& console_;
  pid_t child_ = -1;

  // The child is gone: the line and the sysop's screen are the door's again.
  void Finished();
  // The line hung up or SIGHUP/SIGTERM came.
  bool HungUp();
};

}  // namespace freqhaven::platform
