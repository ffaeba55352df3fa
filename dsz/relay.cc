#include "dsz/relay.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dsz/seconds_now.h"
#include "platform/child_stop_posix.h"
#include "platform/signal_state_posix.h"
#include "platform/telnet_protocol.h"

namespace dsz {
namespace {

// Tells the sysop why the transfer was given up, unless told to be quiet.
void Abandon(const RelayOptions& options, std::string_view message) {
  if (!options.quiet) (void)!write(STDERR_FILENO, message.data(), message.size());
}

// True once SIGHUP or SIGTERM arrived; a wake-up of `signalFd` for anything
// else (sz ending) is emptied and ignored.
bool StopSignalled(const pollfd& signal) {
  if (signal.revents & POLLIN) freqhaven::platform::DrainSignalWake();
  return freqhaven::platform::HangupSignalled();
}

// Writes all of `data` to the line, waiting while it is full (the line may
// be a non-blocking descriptor shared with the door). A blocking line is
// written only once it has room, so that SIGHUP or SIGTERM (`signalFd`)
// ends the wait. False on a hang-up or a signal.
bool WriteAll(int fd, const char* data, size_t size, int signalFd) {
  while (size > 0) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {signalFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (StopSignalled(p[1])) return false;
    if (!(p[0].revents & POLLOUT)) {
      if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
      continue;
    }
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Ends sz: a polite signal first, then, if it lingers, SIGKILL. Nothing
// it writes meanwhile is passed on.
int EndChild(pid_t child) { return freqhaven::platform::StopChildProcess(child, 2000); }

}  // namespace

RelayResult RelayTransfer(int lineIn, int lineOut, int childFd, pid_t child, int signalFd,
                          const RelayOptions& options) {
  const double start = SecondsNow();
  // Armed until the transfer is under way: sz has answered a byte of the
  // caller's receiver. Stray keys alone do not disarm it (sz ignores them).
  bool armed = true;
  bool callerSpoke = false;
  // A receiver that answers right at the deadline still gets its reply.
  double lastCallerByte = 0;
  auto deadline = [&] {
    const double byIdle = start + options.idleSeconds;
    return lastCallerByte + 2 > byIdle ? lastCallerByte + 2 : byIdle;
  };
  std::string toChild;
  bool lineGone = false;
  double goneSince = 0;
  double lastMoved = start;
  char buffer[16384];
  freqhaven::platform::TelnetCodec codec = freqhaven::platform::TelnetCodec::Negotiated();
  std::string replies, encoded;

  for (;;) {
    pollfd fds[3] = {
        {childFd, static_cast<short>(POLLIN | (toChild.empty() ? 0 : POLLOUT)), 0},
        {!lineGone && toChild.size() < (1u << 20) ? lineIn : -1, POLLIN, 0},
        {signalFd, POLLIN, 0},
    };
    int timeoutMs = -1;
    if (lineGone) {
      if (SecondsNow() - goneSince > 5) return {RelayEnd::kHangUp, EndChild(child)};
      timeoutMs = 100;
    } else {
      const double left = (armed ? deadline() : lastMoved + options.stallSeconds) - SecondsNow();
      timeoutMs = left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
    }
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0 && errno != EINTR) break;

    if (StopSignalled(fds[2])) {
      return {RelayEnd::kSignal, EndChild(child)};
    }
    if (armed && !lineGone && SecondsNow() >= deadline()) {
      Abandon(options, "dsz: the receiver never answered; transfer abandoned\n");
      return {RelayEnd::kWatchdog, EndChild(child)};
    }
    if (!armed && !lineGone && SecondsNow() - lastMoved >= options.stallSeconds) {
      Abandon(options, "dsz: nothing has moved on the line; transfer abandoned\n");
      return {RelayEnd::kStalled, EndChild(child)};
    }

    // The caller's bytes, for sz.
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(lineIn, buffer, sizeof buffer);
      if (n > 0) {
        if (options.telnet) {
          replies.clear();
          codec.Decode(std::string_view(buffer, static_cast<size_t>(n)), toChild, replies);
          // The client's late requests are answered on the line at once.
          if (!replies.empty()) (void)WriteAll(lineOut, replies.data(), replies.size(), signalFd);
        } else {
          toChild.append(buffer, static_cast<size_t>(n));
        }
        callerSpoke = true;
        lastCallerByte = lastMoved = SecondsNow();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The caller's side has gone: sz sees the end of its input and
        // stops by itself; what it still writes goes nowhere.
        lineGone = true;
        toChild.clear();
        shutdown(childFd, SHUT_WR);
        goneSince = SecondsNow();
      }
    }
    if (!toChild.empty() && (fds[0].revents & POLLOUT)) {
      const ssize_t n = write(childFd, toChild.data(), toChild.size());
      if (n > 0) toChild.erase(0, static_cast<size_t>(n));
      else if (n < 0 && errno != EINTR && errno != EAGAIN) toChild.clear();
    }

    // sz's bytes, for the caller.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(childFd, buffer, sizeof buffer);
      if (n > 0) {
        if (callerSpoke) armed = false;
        const char* out = buffer;
        size_t size = static_cast<size_t>(n);
        if (options.telnet) {
          encoded.clear();
          codec.Encode(std::string_view(buffer, size), encoded);
          out = encoded.data();
          size = encoded.size();
        }
        if (!lineGone && !WriteAll(lineOut, out, size, signalFd)) {
          lineGone = true;
          toChild.clear();
          shutdown(childFd, SHUT_WR);
          goneSince = SecondsNow();
        }
        lastMoved = SecondsNow();  // once the line took it: a slow line is not a stall
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        break;  // sz closed its end: it is done
      }
    }
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return {lineGone ? RelayEnd::kHangUp : RelayEnd::kChildExited, status};
}

}  // namespace dsz
