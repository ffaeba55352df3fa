#include "platform/rlogin_handshake_posix.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/retry_interrupted.h"
#include "platform/caller_line.h"
#include "platform/clock_posix.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {
namespace {

[[noreturn]] void HangUpBroken(int fd) {
  shutdown(fd, SHUT_RDWR);
  throw CarrierLost();
}

// One byte of the handshake, waited for until `deadline` (or a hang-up).
char NextByte(int fd, long long deadline) {
  for (;;) {
    if (HangupSignalled()) HangUpBroken(fd);
    const long long left = deadline - MonotonicMs();
    if (left <= 0) HangUpBroken(fd);
    pollfd p[2] = {{fd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int r = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) HangUpBroken(fd);
    if (r > 0 && p[1].revents) DrainSignalWake();
    if (r <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    HangUpBroken(fd);  // end of file or an error
  }
}

}  // namespace

RloginHandshake ReadRloginHandshake(int fd, int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  RloginHandshakeParser parser;
  // One byte at a time: whatever follows the handshake stays for the line.
  while (parser.step() == RloginHandshakeParser::Step::kMore) {
    const char c = NextByte(fd, deadline);
    parser.Take(std::string_view(&c, 1));
  }
  if (parser.step() == RloginHandshakeParser::Step::kBroken) HangUpBroken(fd);
  const char answer = '\0';
  const ssize_t n = RetryInterrupted([&] { return write(fd, &answer, 1); });
  if (n != 1) HangUpBroken(fd);
  return parser.handshake();
}

}  // namespace freqhaven::platform
