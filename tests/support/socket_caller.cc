/*
 * Plays the caller's end of a connection: it connects or takes a socket, writes with telnet
 * doubling when asked, and keeps both the raw and the decoded bytes. Pump is the reader behind
 * ReadUntil, WaitClosed and ReceiveWithRz; it appends to wire_ and passes the same bytes through
 * Decode into output_. The decoder's state lives in the object, because a telnet command may be
 * split between two reads.
 */
#include "tests/support/socket_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "common/retry_interrupted.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test.
    const ssize_t n = RetryInterrupted([&] { return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string Doubled(std::string_view data) {
  std::string wire;
  for (char c : data) {
    wire += c;
    if (c == '\xff') wire += c;
  }
  return wire;
}

}  // namespace

SocketCaller::SocketCaller(int fd, bool telnet) : fd_(fd), telnet_(telnet) {}

SocketCaller SocketCaller::Connect(int port, bool telnet) {
  // The listener may not be up yet, so 300 tries with 20 ms pauses allow about six seconds. Each
  // try makes a new socket, since one whose connect failed cannot portably be used again.
  for (int attempt = 0; attempt < 300; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return SocketCaller(fd, telnet);
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("no connection to port " + std::to_string(port));
}

SocketCaller::SocketCaller(SocketCaller&& other) noexcept
    : fd_(other.fd_), telnet_(other.telnet_), closed_(other.closed_), output_(std::move(other.output_)),
      wire_(std::move(other.wire_)), state_(other.state_) {
  // The moved-from object must not close the descriptor that now belongs to this one.
  other.fd_ = -1;
}

SocketCaller::~SocketCaller() { Close(); }

void SocketCaller::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void SocketCaller::Write(std::string_view bytes) {
  if (fd_ >= 0) WriteAll(fd_, telnet_ ? Doubled(bytes) : std::string(bytes));
}

std::string SocketCaller::Decode(std::string_view wire) {
  if (!telnet_) return std::string(wire);
  std::string data;
  // The bytes are taken as unsigned, since a signed char holding 0xff would compare as -1 and
  // never equal 255.
  for (unsigned char c : wire) {
    switch (state_) {
      case kData:
        if (c == 255) state_ = kIac;
        else data += static_cast<char>(c);
        break;
      case kIac:
        if (c == 255) data += static_cast<char>(c);
        // The bytes 255 251 1 65 yield just "A": 251 to 254 take one option byte with them. 250
        // skips everything up to 255 240, and 255 255 yields a single 255.
        state_ = c == 250 ? kSb : c >= 251 && c <= 254 ? kOption : kData;
        break;
      case kOption:
        state_ = kData;
        break;
      case kSb:
        if (c == 255) state_ = kSbIac;
        break;
      case kSbIac:
        state_ = c == 240 ? kData : kSb;
        break;
    }
  }
  return data;
}

bool SocketCaller::Pump(int timeoutMs) {
  if (fd_ < 0 || closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  // A quiet time-out is reported as true, because false is kept for a connection that has ended.
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buffer[65536];
  const ssize_t n = RetryInterrupted([&] { return read(fd_, buffer, sizeof buffer); });
  if (n < 0 && errno == EAGAIN) return true;
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  wire_.append(buffer, static_cast<size_t>(n));
  output_ += Decode(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

::testing::AssertionResult SocketCaller::ReadUntil(std::string_view needle, int timeoutMs, size_t from) {
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    if (output_.size() >= from && output_.find(needle, from) != std::string::npos) return ::testing::AssertionSuccess();
    const long long left = end - NowMs();
    // When the far end closes, Pump returns false and the wait ends early rather than running to
    // the time-out.
    if (left <= 0 || !Pump(static_cast<int>(std::min(left, 100LL)))) {
      if (output_.find(needle, from) != std::string::npos) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "no \"" << needle << "\"" << (closed_ ? " before the far end closed" : "")
                                           << "; the last of the output: " << Tail(output_, 300);
    }
  }
}

bool SocketCaller::WaitClosed(int timeoutMs) {
  const long long end = NowMs() + timeoutMs;
  while (NowMs() < end)
    if (!Pump(100)) return closed_;
  return false;
}

int SocketCaller::ReceiveWithRz(const std::vector<std::string>& argv, const std::string& dir, int guardMs) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const pid_t rz = Spawn({.argv = argv, .workDir = dir, .in = pair[1], .out = pair[1]});
  // rz now holds the only other end, so reads on pair[0] can reach end of file once it has exited.
  close(pair[1]);
  // Only output decoded from here on goes to rz; what was read before this call is not sent to it.
  size_t relayed = output_.size();
  int status = -1;
  const long long end = NowMs() + guardMs;
  while (NowMs() < end) {
    if (waitpid(rz, &status, WNOHANG) == rz) break;
    // -1 marks a child not yet reaped, which the check after the loop relies on.
    status = -1;
    pollfd p[2] = {{fd_, POLLIN, 0}, {pair[0], POLLIN, 0}};
    if (poll(p, 2, 20) <= 0) continue;
    if (p[0].revents) {
      if (!Pump(0)) break;
      // rz may have gone (a corrupted transfer ends it): no SIGPIPE then.
      (void)!send(pair[0], output_.data() + relayed, output_.size() - relayed, MSG_NOSIGNAL);
      relayed = output_.size();
    }
    if (p[1].revents & POLLIN) {
      char buffer[8192];
      const ssize_t n = read(pair[0], buffer, sizeof buffer);
      if (n > 0) Write(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  // rz may have ended just as the loop stopped, so it is asked once more before being killed. The
  // result is a raw wait status: an exit code of 1 comes back as 256.
  if (status == -1 && waitpid(rz, &status, WNOHANG) != rz) {
    kill(rz, SIGKILL);
    waitpid(rz, &status, 0);
    status = -1;
  }
  // What rz wrote last, its final answer among it, still goes out.
  for (;;) {
    pollfd p{pair[0], POLLIN, 0};
    char buffer[8192];
    const ssize_t n = poll(&p, 1, 0) > 0 ? read(pair[0], buffer, sizeof buffer) : 0;
    if (n <= 0) break;
    Write(std::string_view(buffer, static_cast<size_t>(n)));
  }
  close(pair[0]);
  return status;
}

}  // namespace freqhaven::testing
