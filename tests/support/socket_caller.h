// A caller on a socket, for the tests that put the door behind a BBS that
// hands it a socket or a port: what the caller's client reads and types,
// with the far end's telnet decoded as a client decodes it when asked, and
// the real rz run behind it for a download. Every wait has a time-out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace freqhaven::testing {

class SocketCaller {
 public:
  // Takes `fd` (a connected socket). `telnet`: the far end speaks telnet,
  // so its commands are taken out of what is read (IAC IAC is 255) and
  // 255 is doubled in what is written.
  SocketCaller(int fd, bool telnet);
  // A connection to 127.0.0.1:`port`; throws when none can be made within
  // a few seconds.
  static SocketCaller Connect(int port, bool telnet);
  ~SocketCaller();
  SocketCaller(SocketCaller&& other) noexcept;
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  void Write(std::string_view bytes);
  // Reads until the output from `from` holds `needle`, or the time-out.
  ::testing::AssertionResult ReadUntil(std::string_view needle, int timeoutMs = 5000, size_t from = 0);
  // Reads until the far end has closed; false at the time-out.
  bool WaitClosed(int timeoutMs = 10000);
  // What arrived so far, decoded; and the bytes as they came.
  const std::string& output() const { return output_; }
  const std::string& wire() const { return wire_; }
  // The connection itself (-1 once closed).
  int fd() const { return fd_; }
  // Hangs up.
  void Close();

  // Runs rz (`argv`) in `dir` and relays its bytes with the far end until
  // rz exits or `guardMs` passed (then it is killed): rz's wait status.
  int ReceiveWithRz(const std::vector<std::string>& argv, const std::string& dir, int guardMs = 20000);

 private:
  // Reads what comes within `timeoutMs`; false once the far end closed.
  bool Pump(int timeoutMs);
  std::string Decode(std::string_view wire);

  int fd_;
  bool telnet_;
  bool closed_ = false;
  std::string output_, wire_;
  enum { kData, kIac, kOption, kSb, kSbIac } state_ = kData;
};

}  // namespace freqhaven::testing
