/*
 * Applies low-delay and dead-peer options to a caller's TCP socket. KeepaliveForSeconds derives
 * the timings, and SetTcpLineOptions applies them once IsTcpSocket has confirmed the descriptor;
 * each option is tried even if another fails.
 */
#include "platform/tcp_line_options_posix.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

namespace freqhaven::platform {
namespace {

bool SetInt(int fd, int level, int name, int value) { return setsockopt(fd, level, name, &value, sizeof value) == 0; }

}  // namespace

TcpKeepalive KeepaliveForSeconds(int seconds) {
  TcpKeepalive k;
  // At least 1: the kernel refuses a zero idle time, and a zero user timeout means its own
  // default.
  k.idleSeconds = k.userTimeoutSeconds = std::max(1, seconds);
  // 60 gives 10, 5 gives 0 raised to 1, and 3600 gives 600 cut to 10.
  k.intervalSeconds = std::clamp(seconds / 6, 1, 10);
  return k;
}

bool IsTcpSocket(int fd) {
  int domain = 0, type = 0, protocol = 0;
  socklen_t size = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return false;
  // getsockopt overwrites the size, so it is set again before each call.
  size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return false;
  size = sizeof protocol;
  if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0) return false;
  return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM && protocol == IPPROTO_TCP;
}

bool SetTcpLineOptions(int fd, const TcpKeepalive& keepalive) {
  if (!IsTcpSocket(fd)) return false;
  bool any = SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  if (SetInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1)) {
    any = true;
    // Failures of these timings are ignored: keepalive then runs with the system's values.
    SetInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, keepalive.idleSeconds);
    SetInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, keepalive.intervalSeconds);
    SetInt(fd, IPPROTO_TCP, TCP_KEEPCNT, keepalive.count);
  }
  // In milliseconds: output the caller never acknowledges ends the line,
  // where retransmissions alone would take a quarter of an hour.
  if (SetInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, keepalive.userTimeoutSeconds * 1000)) any = true;
  return any;
}

}  // namespace freqhaven::platform
