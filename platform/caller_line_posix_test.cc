#include "platform/caller_line_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "common/codec/telnet_protocol.h"
#include "common/run_error.h"
#include "platform/signal_state_posix.h"
#include "tests/support/full_pty.h"
#include "tests/support/spawn.h"

namespace freqhaven::platform {
namespace {

using testing::ProcessState;

// Waits (as a guard against a hang, not a measure) for `pid` to end;
// kills it and reports -1 when it does not.
int ExitOf(pid_t pid) {
  const int status = testing::WaitGuarded(pid);
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A line handed over as a blocking descriptor whose far end reads nothing:
// its buffer is full before the door writes. A hang-up signal must still
// end the write.
TEST(PosixCallerLineTest, AHangUpSignalEndsAWriteToAFullSharedLine) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(freqhaven::testing::FillPty(master));

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    InstallSignalHandling();
    setenv("FREQHAVEN_COM1", ("fd:" + std::to_string(slave)).c_str(), 1);
    PosixCallerLine line;
    line.Open(1, 0);
    (void)!write(ready[1], "!", 1);
    try {
      // More than a "full" pty still takes in one short write.
      line.Send(std::string(16 * 1024, 'm'));
      line.Flush();
    } catch (const CarrierLost&) {
      _exit(0);
    }
    _exit(1);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  // Once it sleeps, it is waiting on the full line.
  for (int i = 0; i < 1000 && ProcessState(child) != 'S'; ++i) usleep(1000);
  kill(child, SIGHUP);
  EXPECT_EQ(ExitOf(child), 0);
  close(slave);
  close(master);
}

// FREQHAVEN_* settings for one test, taken away again at its end.
struct Setting {
  Setting(const char* name, const std::string& value) : name(name) { setenv(name, value.c_str(), 1); }
  ~Setting() { unsetenv(name); }
  const char* name;
};

// What the far end received: reads until `size` bytes came or nothing more
// comes (a guard against a hang, not a measure).
std::string Receive(int fd, size_t size) {
  std::string got;
  while (got.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[256];
    ssize_t n = read(fd, buf, std::min(sizeof buf, size - got.size()));
    if (n <= 0) break;
    got.append(buf, n);
  }
  return got;
}

void SendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Every byte the line has now (the far end wrote before this is called, so
// a socket pair holds it all).
std::string Typed(PosixCallerLine& line) {
  std::string typed;
  while (line.InputWaiting()) typed += static_cast<char>(line.ReadByte());
  return typed;
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(PosixCallerLineTest, ATelnetSocketNegotiatesHidesCommandsAndDoubles255) {
  using namespace telnet;
  constexpr int kNop = 241;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Setting com("FREQHAVEN_COM1", "telnet:fd:" + std::to_string(sv[0]));
  PosixCallerLine line;
  line.Open(1, 0);
  EXPECT_TRUE(line.telnet());
  // The offer arrives without anything else sent.
  EXPECT_EQ(Receive(sv[1], 18), TelnetCodec().Offer());

  // A read of commands only is no input, and the answer goes out at once.
  SendAll(sv[1], B({kIac, kDo, kEcho, kIac, kDo, 99, kIac, kSb, kWindowSize, 0, 80}));
  EXPECT_FALSE(line.InputWaiting());
  EXPECT_EQ(Receive(sv[1], 3), B({kIac, kWont, 99}));
  // Keys around the rest of a split subnegotiation, Enter as CR NUL split.
  SendAll(sv[1], B({0, 24, kIac, kSe, 'a', kIac, kIac, kIac}));
  EXPECT_EQ(Typed(line), "a\xff");
  SendAll(sv[1], B({kNop, 'b', '\r'}));
  EXPECT_EQ(Typed(line), "b\r");
  SendAll(sv[1], B({0, 'c'}));
  EXPECT_EQ(Typed(line), "c");

  line.Send("x\xffy");
  line.Flush();
  EXPECT_EQ(Receive(sv[1], 4), "x\xff\xffy");
  line.Close();
  close(sv[1]);
}

TEST(PosixCallerLineTest, AUtf8CallerGetsGlyphsAndTypesCp437) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Setting com("FREQHAVEN_COM1", "fd:" + std::to_string(sv[0]));
  Setting charset("FREQHAVEN_CALLER_CHARSET", "utf8");
  PosixCallerLine line;
  line.Open(1, 0);
  line.Send("\x1b[1;33m\xdb\xb0\r\n");
  line.Flush();
  const std::string glyphs = "\x1b[1;33m█░\r\n";
  EXPECT_EQ(Receive(sv[1], glyphs.size()), glyphs);
  SendAll(sv[1], "\xc3");
  EXPECT_FALSE(line.InputWaiting());
  SendAll(sv[1], "\xa9" "e\xe2\x82\xac");  // é, e, and a euro sign CP437 lacks
  EXPECT_EQ(Typed(line), "\x82" "e");
  line.Close();
  close(sv[1]);
}

// A socket bound to an ephemeral port of the loopback; `port` is its number.
int Bound(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  port = ntohs(a.sin_port);
  return fd;
}

TEST(PosixCallerLineTest, ATcpLineConnectsCarriesRawBytesAndEndsWithTheConnection) {
  int port;
  int listener = Bound(port);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(listen(listener, 1), 0);
  Setting com("FREQHAVEN_COM2", "tcp:127.0.0.1:" + std::to_string(port));
  PosixCallerLine line;
  line.Open(2, 0);
  EXPECT_FALSE(line.telnet());
  int bbs = accept(listener, nullptr, nullptr);
  ASSERT_GE(bbs, 0);
  close(listener);
  line.Send("hi\xff\r");
  line.Flush();
  EXPECT_EQ(Receive(bbs, 4), "hi\xff\r");
  SendAll(bbs, B({255, 253, 1, '\r', 0}));
  EXPECT_EQ(Typed(line), B({255, 253, 1, '\r', 0}));
  EXPECT_TRUE(line.CarrierPresent());
  close(bbs);
  EXPECT_THROW(line.InputWaiting(), CarrierLost);
}

TEST(PosixCallerLineTest, AConnectionRefusedIsTheErrorOfAPortThatCannotBeOpened) {
  int port;
  int unused = Bound(port);  // bound but not listening: nobody answers
  ASSERT_GE(unused, 0);
  for (const std::string& where : {std::string("/dev/no-such-port"), "tcp:127.0.0.1:" + std::to_string(port),
                                   std::string("tcp:no-such-host.invalid:23")}) {
    SCOPED_TRACE(where);
    Setting com("FREQHAVEN_COM1", where);
    PosixCallerLine line;
    try {
      line.Open(1, 0);
      ADD_FAILURE() << "opened";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kDeviceUnavailable);
      EXPECT_NE(e.detail().find(where), std::string::npos) << e.detail();
    }
  }
  close(unused);
}


int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  return getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
}

// Every TCP form of the line sends each write at once and is watched by
// the kernel's keepalive (FREQHAVEN_KEEPALIVE_SECONDS); a Unix socket, as a
// BBS may hand over, is left as it came.
TEST(PosixCallerLineTest, TcpLinesSendAtOnceAndAreKeptAliveOthersAreLeftAlone) {
  struct {
    const char* form;  // with N: the accepted end of a loopback connection
    const char* seconds;
    int idle, interval, userTimeoutMs;
  } cases[] = {
      {"fd:N", nullptr, 60, 10, 60000},
      {"telnet:fd:N", "12", 12, 2, 12000},
      {"rlogin:fd:N", "3", 3, 1, 3000},
      {"tcp:", "600", 600, 10, 600000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    if (c.seconds) setenv("FREQHAVEN_KEEPALIVE_SECONDS", c.seconds, 1);
    int port;
    const int listener = Bound(port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 1), 0);
    PosixCallerLine line;
    int far = -1, near = -1;
    if (std::string(c.form) == "tcp:") {
      line.OpenForm("tcp:127.0.0.1:" + std::to_string(port), 0);
      far = accept(listener, nullptr, nullptr);
      near = line.fd();
    } else {
      far = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      ASSERT_EQ(connect(far, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      near = accept(listener, nullptr, nullptr);
      // An rlogin line reads its client's handshake first.
      if (std::string(c.form) == "rlogin:fd:N") SendAll(far, std::string("\0me\0me\0ansi/9600\0", 17));
      std::string form = c.form;
      line.OpenForm(form.replace(form.find('N'), 1, std::to_string(near)), 0);
    }
    unsetenv("FREQHAVEN_KEEPALIVE_SECONDS");
    EXPECT_EQ(IntOption(near, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(IntOption(near, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(near, IPPROTO_TCP, TCP_KEEPIDLE), c.idle);
    EXPECT_EQ(IntOption(near, IPPROTO_TCP, TCP_KEEPINTVL), c.interval);
    EXPECT_EQ(IntOption(near, IPPROTO_TCP, TCP_KEEPCNT), 6);
    EXPECT_EQ(IntOption(near, IPPROTO_TCP, TCP_USER_TIMEOUT), c.userTimeoutMs);
    line.Close();
    close(far);
    if (std::string(c.form) != "tcp:") close(near);
    close(listener);
  }
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  PosixCallerLine line;
  line.OpenForm("fd:" + std::to_string(pair[0]), 0);
  EXPECT_EQ(IntOption(pair[0], SOL_SOCKET, SO_KEEPALIVE), 0);
  line.Close();
  close(pair[0]);
  close(pair[1]);
}

// The line a DOOR32.SYS names, for a port without a variable; a set
// variable wins over it. Comm type 2 on a socket speaks telnet.
TEST(PosixCallerLineTest, TheDropFileNamesTheLineUnlessTheVariableIsSet) {
  int bbs[2], other[2], pty[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, bbs), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  ASSERT_EQ(openpty(&pty[0], &pty[1], nullptr, nullptr, nullptr), 0);
  struct Case {
    bool variable;
    int commType, handle;
    int inFd;
    bool telnet;
  } cases[] = {
      {false, 2, bbs[1], bbs[1], true},
      {false, 1, bbs[1], bbs[1], false},
      {false, 2, pty[1], pty[1], false},  // a pseudo-terminal the BBS drives
      {false, 0, bbs[1], 0, false},       // comm type 0: the door's stdin and stdout
      {false, 2, -1, 0, false},
      {true, 2, bbs[1], other[1], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.commType) + "/" + std::to_string(c.handle));
    if (c.variable) {
      setenv("FREQHAVEN_COM2", ("fd:" + std::to_string(other[1])).c_str(), 1);
    } else {
      unsetenv("FREQHAVEN_COM2");
    }
    PosixCallerLine line;
    std::string seen;
    line.beforeDropFileOpen = [&](const std::string& where) { seen = where; };
    line.UseDropFileLine(c.commType, c.handle);
    line.Open(2, 0);
    EXPECT_EQ(line.inFd(), c.inFd);
    EXPECT_EQ(line.outFd(), c.inFd == 0 ? 1 : c.inFd);
    EXPECT_EQ(line.telnet(), c.telnet);
    // Only a line the drop file chose is offered to the sysop's terminal.
    EXPECT_EQ(seen.empty(), c.variable);
    if (c.inFd == bbs[1]) {
      const std::string offer = c.telnet ? TelnetCodec().Offer() : "";
      line.Send("hello");
      line.Flush();
      EXPECT_EQ(Receive(bbs[0], offer.size() + 5), offer + "hello");
    }
    line.Close();
  }
  unsetenv("FREQHAVEN_COM2");
  for (int fd : {bbs[0], bbs[1], other[0], other[1], pty[0], pty[1]}) close(fd);
}

}  // namespace
}  // namespace freqhaven::platform
