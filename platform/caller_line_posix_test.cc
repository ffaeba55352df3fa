#include "platform/caller_line_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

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
