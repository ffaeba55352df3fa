#include "platform/caller_line_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/signal_state_posix.h"
#include "tests/full_pty.h"

namespace freqhaven::platform {
namespace {

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

// Waits (as a guard against a hang, not a measure) for `pid` to end;
// kills it and reports -1 when it does not.
int ExitOf(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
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
      line.Send("more for the caller");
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

}  // namespace
}  // namespace freqhaven::platform

namespace freqhaven::platform {
namespace {

// The line a DOOR32.SYS names, for a port without a variable; a set
// variable wins over it.
TEST(PosixCallerLineTest, TheDropFileNamesTheLineUnlessTheVariableIsSet) {
  int bbs[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, bbs), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  struct Case {
    const char* variable;
    int commType, handle;
    int inFd, outFd;
  } cases[] = {
      {nullptr, 2, bbs[1], bbs[1], bbs[1]},
      {nullptr, 1, bbs[1], bbs[1], bbs[1]},
      {nullptr, 0, bbs[1], 0, 1},  // comm type 0: the door's stdin and stdout
      {nullptr, 2, -1, 0, 1},
      {"other", 2, bbs[1], other[1], other[1]},
  };
  for (const Case& c : cases) {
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
    EXPECT_EQ(line.inFd(), c.inFd) << c.commType << " " << c.handle;
    EXPECT_EQ(line.outFd(), c.outFd) << c.commType << " " << c.handle;
    // Only a line the drop file chose is offered to the sysop's terminal.
    EXPECT_EQ(seen.empty(), c.variable != nullptr);
    if (c.inFd == bbs[1]) {
      line.Send("hello");
      line.Flush();
      char got[5];
      ASSERT_EQ(read(bbs[0], got, 5), 5);
      EXPECT_EQ(std::string(got, 5), "hello");
    }
  }
  unsetenv("FREQHAVEN_COM2");
  for (int fd : {bbs[0], bbs[1], other[0], other[1]}) close(fd);
}

}  // namespace
}  // namespace freqhaven::platform
