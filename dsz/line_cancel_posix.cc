/*
 * Both calls fix one deadline on entry and share one poll loop, so signals and partial writes use
 * up the time left and never renew it.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "dsz/line_cancel.h"
#include "dsz/seconds_now.h"

namespace dsz {
namespace {

// Whether `fd` is ready for `events` before `until` (seconds); a signal
// only has the wait go on, a failed poll ends it (false).
bool ReadyBy(int fd, short events, double until) {
  for (;;) {
    const double leftMs = (until - SecondsNow()) * 1000;
    if (leftMs <= 0) return false;
    pollfd p{fd, events, 0};
    // Rounded up: with 0.4 ms left this polls for 1 ms, where the bare cast would give 0 and spin
    // until the deadline.
    const int ready = poll(&p, 1, static_cast<int>(leftMs) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool SendCancel(int lineOut, std::string_view bytes, int waitMs) {
  if (isatty(lineOut)) tcflush(lineOut, TCOFLUSH);
  const int flags = fcntl(lineOut, F_GETFL);
  // Without O_NONBLOCK a write larger than the room left could block past the deadline.
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(lineOut, F_SETFL, flags | O_NONBLOCK);
  const double until = SecondsNow() + waitMs / 1000.0;
  bool failed = false;
  while (!bytes.empty() && !failed && ReadyBy(lineOut, POLLOUT, until)) {
    const ssize_t n = write(lineOut, bytes.data(), bytes.size());
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR) failed = true;
  }
  // Duplicates of this descriptor share the flag, so it is put back.
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(lineOut, F_SETFL, flags);
  return bytes.empty();
}

void WaitForAnswer(int lineIn, int waitMs) { ReadyBy(lineIn, POLLIN, SecondsNow() + waitMs / 1000.0); }

}  // namespace dsz
