#include "platform/program_runner_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

void PosixProgramRunner::StopChild() {
  if (child_ <= 0) return;
  StopChildProcess(child_, termGraceMs);
  child_ = -1;
}

int PosixProgramRunner::Run(const std::vector<std::string>& argv, int stderrFd, std::string& error) {
  if (argv.empty()) {
    error = "no program";
    return -1;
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
    return -1;
  }
  child_ = pid;

  int raw = 0;
  for (;;) {
    pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    bool hangup = HangupSignalled();
    pollfd p[2];
    int n = 0;
    if (SignalWakeFd() >= 0) p[n++] = {SignalWakeFd(), POLLIN, 0};
    int lineAt = -1;
    if (line_.inFd() >= 0) {
      lineAt = n;
      p[n++] = {line_.inFd(), 0, 0};  // only hang-ups, the child reads the data
    }
    if (!hangup) {
      poll(p, n, line_.hasModemLines() ? 500 : 1000);
      DrainSignalWake();
      hangup = HangupSignalled() || (lineAt >= 0 && (p[lineAt].revents & (POLLHUP | POLLERR)));
      if (!hangup && line_.hasModemLines()) {
        try {
          line_.CheckCarrier();
        } catch (const CarrierLost&) {
          hangup = true;
        }
      }
    }
    if (hangup) {
      StopChild();
      throw CarrierLost();
    }
  }
  child_ = -1;
  line_.ResumeNonBlocking();
  // The child may have written on the sysop's terminal.
  console_.Invalidate();
  return Status(raw);
}

}  // namespace freqhaven::platform
