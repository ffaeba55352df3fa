#include "platform/input_waiter_posix.h"

#include <poll.h>

#include <cerrno>

#include "platform/signal_state_posix.h"

namespace freqhaven::platform {

void PosixInputWaiter::Wait(bool watchLine, int timeoutMs, int extraFd) {
  ThrowIfHangupSignalled();
  // Nobody can ever answer a wait without end when there is neither a
  // sysop's keyboard nor a caller's line to read (the port could not be
  // opened and no terminal is there): the node would hang for good.
  if (timeoutMs < 0 && extraFd < 0 && !CanAnswer(watchLine)) throw CarrierLost();
  pollfd fds[4];
  int n = 0, lineAt = -1, signalAt = -1;
  if (SignalWakeFd() >= 0) {
    signalAt = n;
    fds[n++] = {SignalWakeFd(), POLLIN, 0};
  }
  if (keyboard_.fd() >= 0) fds[n++] = {keyboard_.fd(), POLLIN, 0};
  if (extraFd >= 0) fds[n++] = {extraFd, POLLIN, 0};
  // A pause that reads nothing still ends on a hang-up: the line is then
  // polled for no events, which reports only POLLHUP and POLLERR.
  if (line_.fd() >= 0) {
    lineAt = n;
    fds[n++] = {line_.fd(), static_cast<short>(watchLine ? POLLIN : 0), 0};
  }
  // A line with modem lines is looked at twice a second for its carrier.
  int timeout = timeoutMs;
  if (watchLine && line_.hasModemLines() && (timeout < 0 || timeout > 500)) timeout = 500;
  int r = poll(fds, n, timeout);
  if (r < 0 && errno != EINTR) return;
  // Emptied only when a signal wrote to it: most wakes are the caller's.
  if (r < 0 || (signalAt >= 0 && fds[signalAt].revents)) DrainSignalWake();
  ThrowIfHangupSignalled();
  if (lineAt >= 0 && (fds[lineAt].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[lineAt].revents & POLLIN))
    throw CarrierLost();
  if (watchLine) line_.CheckCarrier();
}

}  // namespace freqhaven::platform
