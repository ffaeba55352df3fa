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
#include <thread>
#include <algorithm>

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

// A database of `records` lines in `dir`.
std::string WriteDatabase(Scratch& dir, int records) {
  std::string data;
  for (int i = 0; i < records; ++i) {
    data += '"';
    data += std::to_string(100 + i % 800);
    data += ".5\",\"Repeater ";
    data += std::to_string(i);
    data += "\"\r\n";
  }
  dir.Write("FREQHAVEN.DAT", data);
  return data;
}

// Real sz through dsz to real rz in `dir`/received. dsz's standard error
// is `errors` (-1: the caller's line itself); what dsz sent towards the
// caller is kept in `toCaller`.
int SendWithRealSz(const Scratch& dir, const char* protocol, int errors, std::string* toCaller) {
  std::filesystem::create_directory(dir.path + "/received");
  int line[2], receiver[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, receiver), 0);
  const pid_t rz = Spawn({.argv = {"rz", "-y"},
                          .workDir = dir.path + "/received",
                          .in = receiver[1],
                          .out = receiver[1]});
  const pid_t dsz = Spawn({.argv = {Dsz(), "port", "1", protocol, "FREQHAVEN.DAT"},
                           .workDir = dir.path,
                           .env = {{"FREQHAVEN_SZ", "sz"}},
                           .in = line[1],
                           .out = line[1],
                           .err = errors >= 0 ? errors : line[1]});
  close(line[1]);
  close(receiver[1]);
  // The caller's side: every byte between dsz and rz passes here.
  char buffer[16384];
  for (bool open[2] = {true, true}; open[0] && open[1];) {
    pollfd p[2] = {{line[0], POLLIN, 0}, {receiver[0], POLLIN, 0}};
    if (poll(p, 2, 10000) <= 0) break;  // a guard against a hang
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        open[i] = false;
        continue;
      }
      if (i == 0) toCaller->append(buffer, static_cast<size_t>(n));
      const int to = i == 0 ? receiver[0] : line[0];
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
        if (w <= 0) break;
        done += w;
      }
    }
  }
  close(line[0]);
  close(receiver[0]);
  WaitGuarded(rz);
  return WaitGuarded(dsz);
}

TEST(DszProgress, TheSysopSeesOneStatusLineAndTheCallerTheFile) {
  for (const char* protocol : {"sz", "sb"}) {
    SCOPED_TRACE(protocol);
    Scratch dir;
    const std::string data = WriteDatabase(dir, 20000);
    int master, slave;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string screen;
    std::thread sysop([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master, buffer, sizeof buffer)) > 0) screen.append(buffer, static_cast<size_t>(n));
    });
    std::string toCaller;
    const int status = SendWithRealSz(dir, protocol, slave, &toCaller);
    close(slave);
    sysop.join();
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(freqhaven::testing::ReadFile(dir.path + "/received/FREQHAVEN.DAT") == data);

    // One line, redrawn in place: no raw progress of sz, a single line
    // end (the last), and no redraw as wide as the screen.
    EXPECT_EQ(screen.find("Bytes Sent"), std::string::npos);
    EXPECT_EQ(screen.find("sectors/kbytes"), std::string::npos);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 1) << screen;
    EXPECT_NE(screen.find("FREQHAVEN.DAT sent by "), std::string::npos) << screen;
    const std::string thousands = std::to_string(data.size() / 1000);
    EXPECT_NE(screen.find(std::string(" of ") + thousands + ","), std::string::npos) << screen;
    size_t start = 0;
    for (size_t cr; (cr = screen.find('\r', start)) != std::string::npos; start = cr + 1) {
      std::string shown = screen.substr(start, cr - start);
      if (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "\x1b[K") == 0)
        shown.resize(shown.size() - 3);
      EXPECT_LT(shown.size(), 80u) << shown;
    }
    EXPECT_EQ(toCaller.find("dsz:"), std::string::npos);
  }
}

TEST(DszProgress, NothingReachesTheCallerWhenStandardErrorIsTheLine) {
  Scratch dir;
  const std::string data = WriteDatabase(dir, 2000);
  std::string toCaller;
  const int status = SendWithRealSz(dir, "sz", -1, &toCaller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(freqhaven::testing::ReadFile(dir.path + "/received/FREQHAVEN.DAT") == data);
  for (const char* text : {"dsz:", "Bytes Sent", "Transfer complete"})
    EXPECT_EQ(toCaller.find(text), std::string::npos) << text;
}

}  // namespace
