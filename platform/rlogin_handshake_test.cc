#include "platform/rlogin_handshake.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/caller_line.h"
#include "platform/line_codec.h"

namespace freqhaven::platform {
namespace {

using namespace std::string_literals;

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    close(fd[0]);
    close(fd[1]);
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(fd[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // What the door's side sent, up to `most` bytes (0 at end of file).
  std::string Received(size_t most = 64) {
    std::string out(most, '\0');
    const ssize_t n = read(fd[1], out.data(), most);
    out.resize(n > 0 ? n : 0);
    return out;
  }
  int fd[2];
};

TEST(RloginHandshakeTest, TheFieldsAreReadTheAnswerIsOneNulAndWhatFollowsStays) {
  SocketPair pair;
  pair.Send("\0root\0[HVN]Zed\0xterm/38400\0typed"s);
  const RloginHandshake h = ReadRloginHandshake(pair.fd[0], 2000);
  EXPECT_EQ(h.clientUser, "root");
  EXPECT_EQ(h.serverUser, "[HVN]Zed");
  EXPECT_EQ(h.terminal, "xterm/38400");
  EXPECT_EQ(RloginCallerName(h), "[HVN]Zed");
  EXPECT_EQ(pair.Received(), "\0"s);
  char rest[16];
  EXPECT_EQ(read(pair.fd[0], rest, sizeof rest), 5);
  // A door server that puts the name in the client's field.
  EXPECT_EQ(RloginCallerName({.clientUser = "Ann", .serverUser = "", .terminal = ""}), "Ann");
}

// Broken, too long, cut off or too slow: the line is hung up, never waited on.
TEST(RloginHandshakeTest, ABrokenOrSlowHandshakeHangsUp) {
  const std::string tooLong = "\0"s + std::string(kMostRloginField + 1, 'x') + "\0b\0t\0"s;
  struct Case {
    const char* what;
    std::string bytes;
    bool closeAfter;
  } cases[] = {
      {"no leading NUL", "root\0zed\0t\0"s, false},
      {"a field too long", tooLong, false},
      {"cut off by a hang-up", "\0root\0ze"s, true},
      {"too slow", "\0root\0"s, false},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    pair.Send(c.bytes);
    if (c.closeAfter) shutdown(pair.fd[1], SHUT_WR);
    EXPECT_THROW(ReadRloginHandshake(pair.fd[0], 300), CarrierLost) << c.what;
    // Shut down: the client sees the end of the connection, no answer.
    EXPECT_EQ(pair.Received(), "") << c.what;
  }
}

TEST(RloginWindowFilterTest, WindowMessagesNeverReachTheKeysInAnyCutAndALineFeedIsEnter) {
  const std::string window = "\xff\xff" "ss" "\x00\x18\x00\x50\x00\x00\x00\x00"s;
  struct Case {
    std::string wire;
    std::string keys;
  } cases[] = {
      {"ab" + window + "c", "abc"},
      {window + window + "\r", "\r"},
      {"\xff" "x", "\xff" "x"},
      {"\xff\xff" "x", "\xff\xff" "x"},
      {"\xff\xff" "s" "x", "\xff\xff" "sx"},
      {"\xff" + window + "z", "\xff" "z"},
      // Enter as LF (a client in line mode), CR LF and CR NUL.
      {"5\n", "5\r"},
      {"5\r\n6\n\n", "5\r6\r\r"},
      {"5\r" + window + "\n", "5\r"},
      {"5\r\0"s, "5\r\0"s},
  };
  for (const Case& c : cases) {
    // Whole, and cut at every byte.
    for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
      RloginWindowFilter filter;
      std::string keys;
      filter.Filter(std::string_view(c.wire).substr(0, cut), keys);
      filter.Filter(std::string_view(c.wire).substr(cut), keys);
      EXPECT_EQ(keys, c.keys) << "cut at " << cut;
    }
  }
  // The line's codec takes them out, and is raw otherwise.
  LineCodec codec(CallerCharset::kCp437, /*telnet=*/false, /*rlogin=*/true);
  std::string door, replies, wire;
  codec.Incoming("9" + window + "\x7f\r", door, replies);
  EXPECT_EQ(door, "9\x7f\r");
  codec.Outgoing("\xff\r\n", wire);
  EXPECT_EQ(wire, "\xff\r\n");
}

}  // namespace
}  // namespace freqhaven::platform
