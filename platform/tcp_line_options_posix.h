// What a caller's line on TCP is set to: every write sent at once (the door
// gathers each screen into one write itself, so Nagle would only hold the
// second of two writes for the caller's delayed ACK, about 40 ms), and the
// connection watched by the kernel, so that a caller whose link vanished
// (a dropped Wi-Fi, a NAT that forgot) counts as hung up within minutes.
#pragma once

namespace freqhaven::platform {

// The keepalive of a TCP line: probes after `idleSeconds` of silence, one
// every `intervalSeconds`, the line gone after `count` unanswered; and
// unacknowledged output given up after `userTimeoutSeconds`.
struct TcpKeepalive {
  int idleSeconds = 60;
  int intervalSeconds = 10;
  int count = 6;
  int userTimeoutSeconds = 60;
};

// The keepalive for FREQHAVEN_KEEPALIVE_SECONDS = `seconds`: the idle time
// and the user timeout are `seconds`, the interval a sixth of it within
// 1 to 10 seconds.
TcpKeepalive KeepaliveForSeconds(int seconds);

// True when `fd` is a TCP socket (IPv4 or IPv6); a Unix socket, a pipe or a
// terminal is not.
bool IsTcpSocket(int fd);

// TCP_NODELAY, SO_KEEPALIVE with `keepalive` and TCP_USER_TIMEOUT on `fd`,
// when it is a TCP socket; nothing otherwise. False when the socket took
// none of them.
bool SetTcpLineOptions(int fd, const TcpKeepalive& keepalive);

}  // namespace freqhaven::platform
