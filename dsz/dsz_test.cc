// dsz run as the door runs it, with a stand-in for sz (FREQHAVEN_SZ).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/full_pty.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace {

using freqhaven::testing::kInherit;
using freqhaven::testing::ProcessState;
using freqhaven::testing::Spawn;
using freqhaven::testing::WaitGuarded;

std::string Dsz() {
  const char* build = std::getenv("FREQHAVEN_BUILD_DIR");
  return std::string(build ? build : ".") + "/door/dsz";
}

struct Scratch : freqhaven::testing::ScratchDirectory {
  Scratch() : ScratchDirectory("freqhaven-dsz-test") {}
  void Write(const std::string& name, const std::string& text, bool program = false) {
    std::ofstream(path + "/" + name) << text;
    if (program) chmod((path + "/" + name).c_str(), 0755);
  }
};

// Starts dsz in `dir` with `line` as its standard input and output and the
// script `sz` standing in for sz.
pid_t StartDsz(const Scratch& dir, int line) {
  return Spawn({.argv = {Dsz(), "port", "1", "sz", "FREQHAVEN.DAT"},
                .workDir = dir.path,
                .env = {{"FREQHAVEN_SZ", dir.path + "/sz"}},
                .in = line,
                .out = line,
                .err = kInherit});
}

TEST(DszTest, SzDoesNotOutliveAKilledDsz) {
  Scratch dir;
  dir.Write("FREQHAVEN.DAT", "\"1\",\"A\"\r\n");
  dir.Write("sz", "#!/bin/sh\necho $$ > sz.pid.new && mv sz.pid.new sz.pid\nexec sleep 1000\n", true);
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  pid_t dsz = StartDsz(dir, line[1]);
  close(line[1]);
  std::string pidFile = dir.path + "/sz.pid";
  for (int i = 0; i < 1000 && !std::filesystem::exists(pidFile); ++i) usleep(10000);
  pid_t sz = 0;
  std::ifstream(pidFile) >> sz;
  ASSERT_GT(sz, 0);
  kill(dsz, SIGKILL);
  WaitGuarded(dsz);
  // Gone, or a zombie waiting for whoever inherited it.
  char state = ProcessState(sz);
  for (int i = 0; i < 1000 && state != 0 && state != 'Z'; ++i) {
    usleep(10000);
    state = ProcessState(sz);
  }
  EXPECT_TRUE(state == 0 || state == 'Z') << "sz still runs, state " << state;
  if (state != 0 && state != 'Z') kill(sz, SIGKILL);
  close(line[0]);
}

// A caller who reads nothing: the line is full before sz says a word.
// SIGTERM must still end dsz and sz at once.
TEST(DszTest, SigtermEndsDszWhileTheLineIsFull) {
  Scratch dir;
  dir.Write("FREQHAVEN.DAT", "\"1\",\"A\"\r\n");
  dir.Write("sz", "#!/bin/sh\nexec yes\n", true);
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(freqhaven::testing::FillPty(master));

  pid_t dsz = StartDsz(dir, slave);
  close(slave);
  // Once it sleeps with sz's output in hand, it waits on the full line.
  for (int i = 0; i < 1000 && ProcessState(dsz) != 'S'; ++i) usleep(1000);
  usleep(50000);
  kill(dsz, SIGTERM);
  int status = WaitGuarded(dsz);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  close(master);
}

}  // namespace
