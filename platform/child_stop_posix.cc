/*
 * Ending a child means SIGTERM, checks between naps until a monotonic deadline, then a reap. The
 * single-child path reaps while it polls; the group path only peeks, and reaps last.
 */
#include "platform/child_stop_posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "common/retry_interrupted.h"
#include "platform/clock_posix.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {
namespace {

// A short sleep that SIGCHLD (through the signal self-pipe) cuts short.
void NapForChild() {
  pollfd p{SignalWakeFd(), POLLIN, 0};
  // Without a wake descriptor it polls none, a plain 10 ms sleep.
  poll(&p, p.fd >= 0 ? 1 : 0, 10);
  DrainSignalWake();
}

int Reap(pid_t child) {
  int raw = 0;
  RetryInterrupted([&] { return waitpid(child, &raw, 0); });
  return raw;
}

}  // namespace

void SignalProcessGroup(pid_t leader, int sig) {
  // A negative pid addresses the group; ESRCH means no such group exists.
  if (kill(-leader, sig) != 0 && errno == ESRCH) kill(leader, sig);
}

int StopChildProcess(pid_t child, int graceMs) {
  kill(child, SIGTERM);
  long long deadline = MonotonicMs() + graceMs;
  int raw = 0;
  for (;;) {
    pid_t r = waitpid(child, &raw, WNOHANG);
    // Zero means still running; an error other than EINTR leaves nothing to wait for.
    if (r == child || (r < 0 && errno != EINTR)) break;
    if (MonotonicMs() >= deadline) {
      kill(child, SIGKILL);
      // SIGKILL cannot be caught, so this wait may block.
      raw = Reap(child);
      break;
    }
    NapForChild();
  }
  return raw;
}

bool ChildHasExited(pid_t child) {
  siginfo_t info{};
  for (;;) {
    // With WNOHANG, success may also mean no exit yet; si_pid then stays 0. WNOWAIT keeps the
    // zombie.
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == child;
    if (errno != EINTR) return true;  // no such child: nothing to wait for
  }
}

bool ChildIsStopped(pid_t child) {
  siginfo_t info{};
  for (;;) {
    if (waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0)
      return info.si_pid == child && info.si_code == CLD_STOPPED;
    if (errno != EINTR) return false;
  }
}

int StopProcessGroup(pid_t leader, int graceMs) {
  if (!ChildHasExited(leader)) {
    SignalProcessGroup(leader, SIGTERM);
    const long long deadline = MonotonicMs() + graceMs;
    while (!ChildHasExited(leader) && MonotonicMs() < deadline) NapForChild();
  }
  // The leader's zombie keeps the group's id ours until it is reaped.
  SignalProcessGroup(leader, SIGKILL);
  return Reap(leader);
}

}  // namespace freqhaven::platform
