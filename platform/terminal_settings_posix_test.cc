#include "platform/terminal_settings_posix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace freqhaven::platform {
namespace {

bool Echoes(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return (t.c_lflag & ECHO) != 0;
}

TEST(TerminalSettingsGuardTest, GivesTheSettingsBackOnceOnRequestOrWhenItGoes) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(Echoes(slave));
  {
    TerminalSettingsGuard guard(slave);
    ASSERT_TRUE(guard.saved());
    termios quiet = guard.original();
    quiet.c_lflag &= ~ECHO;
    guard.Apply(quiet);
    EXPECT_FALSE(Echoes(slave));
  }
  EXPECT_TRUE(Echoes(slave));

  TerminalSettingsGuard guard(slave);
  termios quiet = guard.original();
  quiet.c_lflag &= ~ECHO;
  guard.Apply(quiet);
  guard.Restore(/*drain=*/true);
  EXPECT_TRUE(Echoes(slave));
  // Once given back, what others set later stays.
  tcsetattr(slave, TCSANOW, &quiet);
  guard.Restore();
  EXPECT_FALSE(Echoes(slave));

  // A descriptor that is no terminal is left alone.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_FALSE(TerminalSettingsGuard(pipeFds[0]).saved());
  for (int fd : {master, slave, pipeFds[0], pipeFds[1]}) close(fd);
}


// A pseudo-terminal pair, the slave set up as a BBS might have left it.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave, &t);
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    // (A pseudo-terminal keeps 8 data bits without parity whatever it is
    // asked, so only the speed tells that the format stays.)
    t.c_cflag |= CRTSCTS;
    t.c_iflag |= IXON | IXOFF | IXANY | ICRNL | ISTRIP;
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  termios Now() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

// What arrives at `fd` within a short while, up to `want` bytes.
std::string ReadSome(int fd, size_t want) {
  std::string got;
  char buf[512];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, n);
  }
  return got;
}

TEST(TerminalSettingsGuardTest, RawModePassesEveryByteBothWaysUntouched) {
  Pty pty;
  TerminalSettingsGuard guard(pty.slave);
  ASSERT_TRUE(guard.MakeRaw());
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  ASSERT_EQ(write(pty.master, all.data(), all.size()), 256);
  // No byte taken as a signal, a flow-control stop, an erase or a line end,
  // and the eighth bit stays.
  EXPECT_EQ(ReadSome(pty.slave, all.size()), all);
  // And out: a line feed is not made CR LF.
  ASSERT_EQ(write(pty.slave, "a\nb\r", 4), 4);
  EXPECT_EQ(ReadSome(pty.master, 4), "a\nb\r");
  guard.Restore();
  EXPECT_TRUE(pty.Now().c_lflag & ICANON);
}

TEST(TerminalSettingsGuardTest, RawModeKeepsOrSetsTheFormatAndFlowControlAsAsked) {
  struct Case {
    const char* name;
    RawMode mode;
    bool xonXoff, rtsCts;
  } cases[] = {
      {"as found", {}, false, true},
      {"8 bits", {.keepFormat = false}, false, true},
      {"XON/XOFF on", {.xonXoff = Flow::kOn}, true, true},
      {"XON/XOFF as found", {.xonXoff = Flow::kAsFound}, true, true},
      {"RTS/CTS off", {.rtsCts = Flow::kOff}, false, false},
      {"RTS/CTS on", {.rtsCts = Flow::kOn}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    const termios before = pty.Now();
    TerminalSettingsGuard guard(pty.slave);
    ASSERT_TRUE(guard.MakeRaw(c.mode));
    const termios t = pty.Now();
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP | IXANY), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(cfgetispeed(&t), cfgetispeed(&before));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff);
    EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == 0, !c.xonXoff);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts);
    guard.Restore();
    const termios after = pty.Now();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
  }
}

TEST(TerminalSettingsGuardTest, RawModeKeepsWhatWasTypedUnlessAskedToDropIt) {
  for (const int when : {TCSANOW, TCSAFLUSH}) {
    Pty pty;
    TerminalSettingsGuard guard(pty.slave);
    // A receiver's first answer, sent before the line is set raw; in
    // canonical mode it waits for a line end, so it is still pending.
    ASSERT_EQ(write(pty.master, "C", 1), 1);
    ReadSome(pty.master, 1);  // the echo
    ASSERT_TRUE(guard.MakeRaw({.when = when}));
    EXPECT_EQ(ReadSome(pty.slave, 1), when == TCSANOW ? "C" : "") << when;
  }
}

TEST(TerminalSettingsGuardTest, RawModeReportsATerminalItCannotSet) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  TerminalSettingsGuard notATerminal(pipeFds[0]);
  errno = 0;
  EXPECT_FALSE(notATerminal.MakeRaw());
  EXPECT_EQ(errno, ENOTTY);
  close(pipeFds[0]);
  close(pipeFds[1]);

  // A terminal gone since its settings were saved: tcsetattr's failure
  // comes back rather than being dropped.
  Pty pty;
  TerminalSettingsGuard gone(pty.slave);
  ASSERT_TRUE(gone.saved());
  close(pty.slave);
  pty.slave = -1;
  errno = 0;
  EXPECT_FALSE(gone.MakeRaw());
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace freqhaven::platform
