#include "platform/terminal_settings_posix.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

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

}  // namespace
}  // namespace freqhaven::platform
