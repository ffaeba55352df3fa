#include "platform/rlogin_handshake_posix.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/caller_line.h"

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

}  // namespace
}  // namespace freqhaven::platform
