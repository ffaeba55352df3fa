#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "dsz/line_cancel.h"
#include "dsz/seconds_now.h"

namespace dsz {

bool SendCancel(int lineOut, std::string_view bytes, int waitMs) {
  if (isatty(lineOut)) tcflush(lineOut, TCOFLUSH);
  const int flags = fcntl(lineOut, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(lineOut, F_SETFL, flags | O_NONBLOCK);
  const double until = SecondsNow() + waitMs / 1000.0;
  bool failed = false;
  while (!bytes.empty() && !failed) {
    const double leftMs = (until - SecondsNow()) * 1000;
    if (leftMs <= 0) break;
    pollfd p{lineOut, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(leftMs) + 1) <= 0) continue;
    const ssize_t n = write(lineOut, bytes.data(), bytes.size());
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR) failed = true;
  }
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(lineOut, F_SETFL, flags);
  return bytes.empty();
}

void WaitForAnswer(int lineIn, int waitMs) {
  const double until = SecondsNow() + waitMs / 1000.0;
  for (;;) {
    const double leftMs = (until - SecondsNow()) * 1000;
    if (leftMs <= 0) return;
    pollfd p{lineIn, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(leftMs) + 1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

}  // namespace dsz
