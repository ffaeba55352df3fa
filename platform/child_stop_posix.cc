#include "platform/child_stop_posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/clock_posix.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {

int StopChildProcess(pid_t child, int graceMs) {
  kill(child, SIGTERM);
  long long deadline = MonotonicMs() + graceMs;
  int raw = 0;
  for (;;) {
    pid_t r = waitpid(child, &raw, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) break;
    if (MonotonicMs() >= deadline) {
      kill(child, SIGKILL);
      while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    pollfd p{SignalWakeFd(), POLLIN, 0};
    poll(&p, p.fd >= 0 ? 1 : 0, 10);
    DrainSignalWake();
  }
  return raw;
}

}  // namespace freqhaven::platform
