#include "platform/program_runner_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/retry_interrupted.h"
#include "platform/child_start_posix.h"
#include "platform/child_stop_posix.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {
namespace {

int Status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

void PosixProgramRunner::Finished() {
  child_ = -1;
  line_.ResumeNonBlocking();
  // The child may have written on the sysop's terminal.
  console_.Invalidate();
}

void PosixProgramRunner::Stop() {
  if (child_ <= 0) return;
  StopChildProcess(child_, termGraceMs);
  Finished();
}

bool PosixProgramRunner::Start(const std::vector<std::string>& argv, int stderrFd, std::string& error) {
  Stop();
  if (argv.empty()) {
    error = "no program";
    return false;
  }
  line_.Flush();
  ChildStart start;
  start.argv = argv;
  start.in = line_.inFd();
  start.out = line_.outFd();
  start.err = stderrFd;
  // The driver works the line as any program does: blocking.
  start.blockingStreams = true;
  // The protocol driver speaks telnet on the line exactly when the door
  // does, going on from the door's codec: what the client agreed each way
  // and any command half-read.
  if (const TelnetCodec* telnet = line_.telnetCodec()) start.setEnv.emplace_back("FREQHAVEN_DSZ_TELNET", telnet->State());
  else start.unsetEnv.emplace_back("FREQHAVEN_DSZ_TELNET");
  const pid_t pid = StartChild(start, error);
  if (pid < 0) {
    line_.ResumeNonBlocking();
    return false;
  }
  child_ = pid;
  return true;
}

bool PosixProgramRunner::HungUp() {
  if (HangupSignalled()) return true;
  if (line_.inFd() >= 0) {
    pollfd p{line_.inFd(), 0, 0};  // only hang-ups, the child reads the data
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
  }
  if (!line_.hasModemLines()) return false;
  try {
    line_.CheckCarrier();
  } catch (const CarrierLost&) {
    return true;
  }
  return false;
}

std::optional<int> PosixProgramRunner::Poll() {
  if (child_ <= 0) return std::nullopt;
  int raw = 0;
  const pid_t r = RetryInterrupted([&] { return waitpid(child_, &raw, WNOHANG); });
  if (r == child_ || r < 0) {
    const int status = r == child_ ? Status(raw) : -1;
    Finished();
    return status;
  }
  if (HungUp()) {
    Stop();
    throw CarrierLost();
  }
  return std::nullopt;
}

}  // namespace freqhaven::platform
