#include "platform/signal_state_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/caller_line.h"

namespace freqhaven::platform {
namespace {

volatile sig_atomic_t gHangup = 0;
int gWake[2] = {-1, -1};

void OnSignal(int sig) {
  int saved = errno;
  if (sig == SIGHUP || sig == SIGTERM) gHangup = 1;
  if (gWake[1] >= 0) {
    char c = static_cast<char>(sig);
    (void)!write(gWake[1], &c, 1);
  }
  errno = saved;
}

}  // namespace

bool IsSignalPipe(int fd) { return fd >= 0 && (fd == gWake[0] || fd == gWake[1]); }

void InstallSignalHandling() {
  if (gWake[0] >= 0) return;
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  // A write past the file-size limit must fail with EFBIG (a full disk to
  // the error trap), not kill the door with the caller still on the line.
  sigaction(SIGXFSZ, &sa, nullptr);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Restarted, so that file operations elsewhere never see EINTR; poll()
  // is never restarted and returns at once.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGHUP, SIGTERM, SIGCHLD}) sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGTERM, SIGCHLD}) sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool HangupSignalled() { return gHangup != 0; }

int SignalWakeFd() { return gWake[0]; }

void DrainSignalWake() {
  if (gWake[0] < 0) return;
  char buf[64];
  while (read(gWake[0], buf, sizeof buf) > 0) {
  }
}

void ThrowIfHangupSignalled() {
  if (gHangup) throw CarrierLost();
}

}  // namespace freqhaven::platform
