#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/caller_line_posix.h"

namespace freqhaven::platform {
namespace {

// A socket is the caller's telnet unless the BBS keeps the telnet itself.
TEST(DropFileLineFormTest, ARawSocketIsBytesAsTheyAre) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string n = std::to_string(pair[1]);
  EXPECT_EQ(DropFileLineForm(2, pair[1]), "telnet:fd:" + n);
  EXPECT_EQ(DropFileLineForm(2, pair[1], false), "telnet:fd:" + n);
  EXPECT_EQ(DropFileLineForm(2, pair[1], true), "fd:" + n);
  EXPECT_EQ(DropFileLineForm(1, pair[1], true), "fd:" + n);
  EXPECT_EQ(DropFileLineForm(0, pair[1], true), "stdio");
  EXPECT_EQ(DropFileLineForm(2, -1, true), "stdio");
  close(pair[0]);
  close(pair[1]);
}

// The command line's form wins over the port's variable and over the
// drop file's line, and is what the line reports.
TEST(DropFileLineFormTest, TheCommandLinesFormWins) {
  int pair[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  setenv("FREQHAVEN_COM2", ("telnet:fd:" + std::to_string(other[1])).c_str(), 1);
  PosixCallerLine line;
  std::string offered;
  line.beforeDropFileOpen = [&](const std::string& where) { offered = where; };
  line.UseDropFileLine(2, other[1]);
  line.UseLineForm("fd:" + std::to_string(pair[1]));
  line.Open(2, 0);
  EXPECT_EQ(line.inFd(), pair[1]);
  EXPECT_FALSE(line.telnet());
  EXPECT_EQ(line.form(), "fd:" + std::to_string(pair[1]));
  EXPECT_EQ(offered, line.form());
  line.Close();
  unsetenv("FREQHAVEN_COM2");
  for (int fd : {pair[0], pair[1], other[0], other[1]}) close(fd);
}

}  // namespace
}  // namespace freqhaven::platform
