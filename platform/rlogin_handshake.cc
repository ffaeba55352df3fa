#include "platform/rlogin_handshake.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "common/retry_interrupted.h"
#include "platform/caller_line.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {
namespace {

constexpr char kWindowMagic[] = "\xff\xff" "ss";
constexpr size_t kWindowMagicSize = 4;
constexpr size_t kWindowSizeBytes = 8;  // rows, columns, x and y pixels

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

[[noreturn]] void HangUpBroken(int fd) {
  shutdown(fd, SHUT_RDWR);
  throw CarrierLost();
}

// One byte of the handshake, waited for until `deadline` (or a hang-up).
char NextByte(int fd, long long deadline) {
  for (;;) {
    if (HangupSignalled()) HangUpBroken(fd);
    const long long left = deadline - NowMs();
    if (left <= 0) HangUpBroken(fd);
    pollfd p[2] = {{fd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int r = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) HangUpBroken(fd);
    if (r > 0 && p[1].revents) DrainSignalWake();
    if (r <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char c;
    // One byte at a time: whatever follows the handshake stays for the line.
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    HangUpBroken(fd);  // end of file or an error
  }
}

std::string Field(int fd, long long deadline) {
  std::string field;
  for (;;) {
    const char c = NextByte(fd, deadline);
    if (c == '\0') return field;
    if (field.size() >= kMostRloginField) HangUpBroken(fd);
    field += c;
  }
}

}  // namespace

RloginHandshake ReadRloginHandshake(int fd, int timeoutMs) {
  const long long deadline = NowMs() + timeoutMs;
  if (NextByte(fd, deadline) != '\0') HangUpBroken(fd);
  RloginHandshake handshake;
  handshake.clientUser = Field(fd, deadline);
  handshake.serverUser = Field(fd, deadline);
  handshake.terminal = Field(fd, deadline);
  const char answer = '\0';
  const ssize_t n = RetryInterrupted([&] { return write(fd, &answer, 1); });
  if (n != 1) HangUpBroken(fd);
  return handshake;
}

std::string RloginCallerName(const RloginHandshake& handshake) {
  return handshake.serverUser.empty() ? handshake.clientUser : handshake.serverUser;
}

void RloginWindowFilter::Key(char c, std::string& keys) {
  const bool lineFeed = c == '\n';
  if (!(lineFeed && afterCr_)) keys += lineFeed ? '\r' : c;
  afterCr_ = c == '\r';
}

void RloginWindowFilter::Filter(std::string_view wire, std::string& keys) {
  for (char c : wire) {
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    if (c == kWindowMagic[matched_]) {
      if (++matched_ == kWindowMagicSize) {
        matched_ = 0;
        skip_ = kWindowSizeBytes;
      }
      continue;
    }
    // Not a message after all: what was held is the caller's. FF FF FF
    // keeps the last two as a message's possible start.
    if (matched_ == 2 && c == '\xff') {
      Key('\xff', keys);
      continue;
    }
    for (size_t i = 0; i < matched_; ++i) Key(kWindowMagic[i], keys);
    matched_ = c == '\xff' ? 1 : 0;
    if (matched_ == 0) Key(c, keys);
  }
}

}  // namespace freqhaven::platform
