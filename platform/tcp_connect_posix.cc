/*
 * Opens a TCP connection to a named host under one deadline and hands back a blocking descriptor.
 * The name is resolved to a list of addresses, which are tried in turn on a fresh non-blocking
 * socket until one connects. The wait is a poll() on the socket and the signal pipe together, so a
 * hang-up surfaces as an exception, and the outer function then releases the socket and the
 * address list before passing it on.
 */
#include "platform/tcp_connect_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock_posix.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {
namespace {

// Connects `fd` (non-blocking) to `a` by `deadline`: 0 when connected, else
// the errno of the failure (ETIMEDOUT past the deadline). Waits on the
// socket and on the signal wake, so a hang-up signal ends it at once.
int ConnectBy(int fd, const addrinfo* a, long long deadline) {
  if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  // The flag is checked before each wait; a signal landing between the check and poll() has left
  // its byte in the pipe, so the wait ends at once.
  for (;;) {
    ThrowIfHangupSignalled();
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p[2] = {{fd, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int n = poll(p, SignalWakeFd() >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) return errno;
    // SIGCHLD writes here too, and its byte left unread would turn this loop into a busy one.
    if (n > 0 && (p[1].revents & POLLIN)) DrainSignalWake();
    // Error events count as well: SO_ERROR tells success (0) from failure, not revents.
    if (n > 0 && p[0].revents) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
      return err;
    }
  }
}

}  // namespace

int ConnectTcp(const std::string& host, const std::string& port, std::string& error) {
  ThrowIfHangupSignalled();
  const long long deadline = MonotonicMs() + kConnectTimeoutMs;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (r != 0) {
    error = gai_strerror(r);
    return -1;
  }
  int fd = -1;
  error = "no address";
  try {
    for (addrinfo* a = found; a; a = a->ai_next) {
      fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) {
        error = std::strerror(errno);
        continue;
      }
      const int err = ConnectBy(fd, a, deadline);
      if (err == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) break;
      // The text is made before close(), which may change errno.
      error = err == ETIMEDOUT ? "no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " seconds"
                               : std::strerror(err != 0 ? err : errno);
      close(fd);
      fd = -1;
      // The deadline is shared, so a later address would have no time left.
      if (err == ETIMEDOUT) break;
    }
  } catch (...) {
    if (fd >= 0) close(fd);
    freeaddrinfo(found);
    throw;
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace freqhaven::platform
