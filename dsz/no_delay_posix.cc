/*
 * Switches the socket option through a cached state and at the end restores the value first read.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "dsz/no_delay.h"

namespace dsz {

NoDelay::NoDelay(int fd) : fd_(fd) {
  socklen_t size = sizeof was_;
  tcp_ = getsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &was_, &size) == 0;
  on_ = was_ != 0;
  Set(true);
}

NoDelay::~NoDelay() {
  if (tcp_) Set(was_ != 0);
}

void NoDelay::Set(bool on) {
  if (!tcp_ || on == on_) return;
  const int value = on ? 1 : 0;
  // A failed switch leaves on_ unchanged, so repeating the same Set tries again.
  if (setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0) on_ = on;
}

}  // namespace dsz
