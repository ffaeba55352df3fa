// When a ZMODEM that sz sends straight onto a TCP line wants each write
// sent at once, and the switch itself on a real TCP socket.
#include "dsz/no_delay.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dsz {
namespace {

TEST(StreamNoDelayTest, AtOnceWhileSzTalksGatheredWhileItStreams) {
  constexpr uint64_t kSize = 1 << 20;
  const struct {
    const char* name;
    uint64_t sent;
    double now;
    bool noDelay;
    int gatherMs;
  } steps[] = {
      {"the handshakes and the file's header", 0, 0.0, true, 0},
      {"the first data: gathered, no rate yet", 1024, 0.001, false, StreamNoDelay::kGatherMs},
      {"a slow line: the tail is far off", 2048, 0.101, false, StreamNoDelay::kGatherMs},
      // 9.9 MB/s since the first data: the tail is 4 ms away.
      {"near the tail: looked at again before it", 1000000, 0.102, false, 2},
      {"sz goes back where the receiver asked: measured afresh", 4096, 0.103, false, StreamNoDelay::kGatherMs},
      {"the last kilobytes go at once", kSize - StreamNoDelay::kTailBytes, 2.0, true, 0},
      {"and the end of the file", kSize, 2.1, true, 0},
  };
  StreamNoDelay policy(kSize);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const StreamNoDelay::Step got = policy.Next(step.sent, step.now);
    EXPECT_EQ(got.noDelay, step.noDelay);
    EXPECT_EQ(got.gatherMs, step.gatherMs);
  }
}

int NoDelayOf(int fd) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
  return value;
}

TEST(NoDelayTest, SwitchesATcpLineAndLeavesItAsItWas) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int line = accept(listener, nullptr, nullptr);
  ASSERT_GE(line, 0);
  {
    NoDelay noDelay(line);
    EXPECT_NE(NoDelayOf(line), 0);
    noDelay.Set(false);
    EXPECT_EQ(NoDelayOf(line), 0);
    noDelay.Set(true);
    EXPECT_NE(NoDelayOf(line), 0);
  }
  EXPECT_EQ(NoDelayOf(line), 0);
  // A line that is no TCP socket is left alone.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  { NoDelay onAPipe(fds[1]); onAPipe.Set(false); }
  for (int fd : {listener, caller, line, fds[0], fds[1]}) close(fd);
}

}  // namespace
}  // namespace dsz
