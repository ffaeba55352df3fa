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
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "tests/support/full_pty.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace {

using freqhaven::testing::kInherit;
using freqhaven::testing::ReadFile;
using freqhaven::testing::SessionProcesses;
using freqhaven::testing::Tail;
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

// An sz that stops (as the terminal's job control stops one that works a
// terminal from the background) moves nothing: beside it and through the
// relay alike, dsz ends the transfer at once instead of waiting out its
// idle time, and says so in its status.
TEST(DszTest, AStoppedSzEndsTheTransferAtOnce) {
  for (const char* telnet : {"0", "1"}) {
    SCOPED_TRACE(std::string("FREQHAVEN_DSZ_TELNET=") + telnet);
    Scratch dir;
    dir.Write("FREQHAVEN.DAT", "\"1\",\"A\"\r\n");
    dir.Write("sz", "#!/bin/sh\nkill -STOP $$\n", true);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    const pid_t dsz = Spawn({.argv = {Dsz(), "port", "1", "sz", "FREQHAVEN.DAT"},
                             .workDir = dir.path,
                             .env = {{"FREQHAVEN_SZ", dir.path + "/sz"},
                                     {"FREQHAVEN_DSZ_TELNET", telnet},
                                     {"FREQHAVEN_DSZ_IDLE_SECONDS", "60"}},
                             .in = line[1],
                             .out = line[1]});
    close(line[1]);
    // A guard far below the idle time.
    const int status = WaitGuarded(dsz, 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    close(line[0]);
  }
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
// caller is kept in `toCaller`. On a `telnet` line (every option agreed)
// the caller's side halves dsz's doubled 255s and doubles rz's.
int SendWithRealSz(const Scratch& dir, const char* protocol, int errors, std::string* toCaller,
                   bool telnet = false) {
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
                           .env = {{"FREQHAVEN_SZ", "sz"}, {"FREQHAVEN_DSZ_TELNET", telnet ? "1" : "0"}},
                           .in = line[1],
                           .out = line[1],
                           .err = errors >= 0 ? errors : line[1]});
  close(line[1]);
  close(receiver[1]);
  // The caller's side: every byte between dsz and rz passes here.
  char buffer[16384];
  bool halfIac = false;  // a 255 from dsz whose partner has not come yet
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
      std::string bytes(buffer, static_cast<size_t>(n));
      if (telnet) {
        std::string passed;
        for (const char c : bytes) {
          if (i == 1) {
            passed += c;
            if (c == '\xff') passed += c;
          } else if (c != '\xff' || halfIac) {
            passed += c;
            halfIac = false;
          } else {
            halfIac = true;
          }
        }
        bytes = passed;
      }
      const int to = i == 0 ? receiver[0] : line[0];
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = write(to, bytes.data() + done, bytes.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
    }
  }
  close(line[0]);
  close(receiver[0]);
  WaitGuarded(rz);
  return WaitGuarded(dsz);
}

// On a socket sz works the line itself; on a telnet line every byte goes
// through dsz (and lrzsz reports only when told to).
TEST(DszProgress, TheSysopSeesOneStatusLineAndTheCallerTheFile) {
  for (const auto& [protocol, telnet] : {std::pair{"sz", false}, {"sb", false}, {"sz", true}, {"sb", true}}) {
    SCOPED_TRACE(std::string(protocol) + (telnet ? " telnet" : ""));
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
    const int status = SendWithRealSz(dir, protocol, slave, &toCaller, telnet);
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

// The caller's side for the test below: what dsz sends on its line (a
// pseudo-terminal, as the door's line mostly is) goes to rz on a socket
// pair and back, by blocking writes, so that a receiver that stops reading
// backs the line up as a real one does. When dsz's side ends, rz's stays
// open: the line stays up, as it does when the door takes it back.
class CallerRelay {
 public:
  CallerRelay(int master, int receiver) : master_(master), receiver_(receiver) {
    down_ = std::thread([this] { Pump(master_, receiver_, &toReceiver_); });
    up_ = std::thread([this] { Pump(receiver_, master_, nullptr); });
  }
  ~CallerRelay() {
    shutdown(receiver_, SHUT_RDWR);
    HangUp();
    down_.join();
    up_.join();
    close(receiver_);
  }
  size_t toReceiver() const { return toReceiver_; }
  // The caller's end of the line closes, as when the caller hangs up; it
  // ends a read on it in the other thread with EIO or EBADF.
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  static void Pump(int from, int to, std::atomic<size_t>* count) {
    char buffer[16384];
    ssize_t n;
    while ((n = read(from, buffer, sizeof buffer)) > 0) {
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) {
          if (write(to, buffer + done, static_cast<size_t>(n - done)) <= 0) return;
          break;
        }
        if (w <= 0) return;
        done += w;
      }
      if (count) *count += static_cast<size_t>(n);
    }
  }
  int master_, receiver_;
  std::atomic<size_t> toReceiver_{0};
  std::thread down_, up_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The line as the door hands it to dsz: a pseudo-terminal or a socket.
struct TestLine {
  int dszEnd = -1, callerEnd = -1;
  explicit TestLine(bool pty) {
    if (pty) {
      // Raw, as the door keeps the caller's terminal.
      termios raw{};
      cfmakeraw(&raw);
      EXPECT_EQ(openpty(&callerEnd, &dszEnd, nullptr, &raw, nullptr), 0);
    } else {
      int pair[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      dszEnd = pair[0];
      callerEnd = pair[1];
    }
  }
};

// A large transfer from real sz through dsz to real rz, with the sysop's
// screen on a pseudo-terminal; `act` runs once a good part of it has
// reached rz.
struct LargeTransfer {
  // dsz's word for the protocol: sx, sb or sz.
  std::string protocol = "sz";
  Scratch dir;
  pid_t rz = -1, dsz = -1;
  std::string screen;
  CallerRelay* caller = nullptr;  // while `act` runs

  std::vector<std::string> Receiver() const {
    if (protocol == "sx") return {"rz", "--xmodem", "FREQHAVEN.DAT"};
    if (protocol == "sb") return {"rz", "--ymodem"};
    return {"rz"};
  }

  void Run(bool pty, const std::function<void(LargeTransfer&)>& act) {
    std::filesystem::create_directory(dir.path + "/received");
    {
      std::string block;
      for (int i = 0; i < 4096; ++i) {
        block += '"';
        block += std::to_string(100 + i % 800) + ".5\",\"FROZEN " + std::to_string(i) + "\"\r\n";
      }
      std::ofstream out(dir.path + "/FREQHAVEN.DAT", std::ios::binary);
      while (out.tellp() < (40 << 20)) out << block;
    }
    // XMODEM and YMODEM wait for an answer to every block: far fewer
    // bytes are under way by the same time.
    const size_t under = protocol == "sz" ? 1u << 20 : 128u << 10;
    TestLine line(pty);
    int receiver[2], sysop, sysopSlave;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, receiver), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // Raw, as the door leaves the sysop's terminal while dsz runs.
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&sysop, &sysopSlave, nullptr, &raw, &size), 0);
    std::thread sysopScreen([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(sysop, buffer, sizeof buffer)) > 0) screen.append(buffer, static_cast<size_t>(n));
    });
    // The receiver waits before dsz starts, as a caller's does when the
    // door's pause ends: its first answer is already on the line.
    rz = Spawn({.argv = Receiver(), .workDir = dir.path + "/received", .in = receiver[1], .out = receiver[1]});
    {
      CallerRelay relay(line.callerEnd, receiver[0]);
      caller = &relay;
      usleep(200000);
      dsz = Spawn({.argv = {Dsz(), "port", "1", protocol, "FREQHAVEN.DAT"},
                   .workDir = dir.path,
                   .env = {{"FREQHAVEN_SZ", "sz"}, {"FREQHAVEN_DSZ_STALL_SECONDS", "5"}},
                   .in = line.dszEnd,
                   .out = line.dszEnd,
                   .err = sysopSlave,
                   .newSession = true});
      close(line.dszEnd);
      close(receiver[1]);
      close(sysopSlave);
      for (int i = 0; i < 1000 && relay.toReceiver() < under; ++i) usleep(10000);
      EXPECT_GE(relay.toReceiver(), under);
      act(*this);
      caller = nullptr;
      if (WaitGuarded(rz, 100) == -1) kill(rz, SIGCONT);
      WaitGuarded(rz, 100);
    }
    sysopScreen.join();
    close(sysop);
  }
};

// On a terminal or a socket, and by each protocol: sz works the line
// itself beside dsz, or through dsz's relay (ZMODEM on a terminal).
class DszEndsTest : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  bool OnATerminal() const { return std::get<0>(GetParam()); }
  const char* Protocol() const { return std::get<1>(GetParam()); }
};

// The real rz frozen (SIGSTOP) a little way into a large transfer: sz is
// left blocked on a full line or waiting for an answer, no byte moves
// either way. dsz ends the
// transfer after the stall time, says why on a line of its own below the
// status line, and leaves nothing behind. On a terminal line the cancel
// takes the place of what was queued: rz, let go again, stops at once
// instead of retrying for minutes (a full socket has no such room).
TEST_P(DszEndsTest, AFrozenReceiverEndsTheTransfer) {
  const bool pty = OnATerminal();
  LargeTransfer transfer;
  transfer.protocol = Protocol();
  // lrzsz's rz, stopped in the middle of an XMODEM or YMODEM transfer,
  // takes no cancel sent meanwhile (without dsz too: it only times out,
  // again and again), so for those only dsz's own end is looked at.
  const bool told = pty && transfer.protocol == "sz";
  transfer.Run(pty, [told](LargeTransfer& t) {
    kill(t.rz, SIGSTOP);
    const auto frozen = std::chrono::steady_clock::now();
    const int status = WaitGuarded(t.dsz, 30000);
    const double took = SecondsSince(frozen);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    // A guard against a hang, with room to spare: the stall time and a few.
    EXPECT_LT(took, 5 + 4) << "dsz ended " << took << " s after the receiver froze";
    EXPECT_TRUE(SessionProcesses(t.dsz).empty()) << "sz left behind";
    if (!told) return;
    const auto resumed = std::chrono::steady_clock::now();
    kill(t.rz, SIGCONT);
    const int rzStatus = WaitGuarded(t.rz, 20000);
    EXPECT_NE(rzStatus, -1) << "rz still ran 20 s after it was let go";
    EXPECT_FALSE(WIFEXITED(rzStatus) && WEXITSTATUS(rzStatus) == 0) << rzStatus;
    EXPECT_LT(SecondsSince(resumed), 5) << "rz was not told";
  });
  // The reason stands on a line of its own, after the last status line.
  const std::string reason = "dsz: nothing has moved on the line; transfer abandoned";
  const std::string& screen = transfer.screen;
  const size_t at = screen.rfind(reason);
  ASSERT_NE(at, std::string::npos) << Tail(screen, 300);
  EXPECT_EQ(screen.substr(at), reason + "\r\n");
  const std::string before = screen.substr(0, at);
  ASSERT_GE(before.size(), 6u);
  EXPECT_EQ(before.substr(before.size() - 6), "\r\n\r\x1b[K") << Tail(before, 200);
  EXPECT_NE(before.rfind("not sent in full by"), std::string::npos) << Tail(before, 200);
}

// SIGTERM a little way into a large transfer: dsz ends at once, and the
// caller's rz is told (the protocol's cancel) and stops within seconds.
TEST_P(DszEndsTest, SigtermMidTransferStopsTheCallersReceiver) {
  LargeTransfer transfer;
  transfer.protocol = Protocol();
  transfer.Run(OnATerminal(), [](LargeTransfer& t) {
    kill(t.dsz, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = WaitGuarded(t.dsz, 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(SessionProcesses(t.dsz).empty()) << "sz left behind";
    const int rzStatus = WaitGuarded(t.rz, 20000);
    EXPECT_NE(rzStatus, -1) << "rz still ran 20 s after dsz was stopped";
    EXPECT_FALSE(WIFEXITED(rzStatus) && WEXITSTATUS(rzStatus) == 0) << rzStatus;
    EXPECT_LT(SecondsSince(signalled), 5) << "rz was not told";
  });
}

// The caller hangs up a little way into a large transfer: dsz ends within
// its grace after a hang-up (5 s), leaving nothing behind. On a socket sz
// sees the end of its input and stops at once; on a terminal that is no
// one's controlling terminal no SIGHUP reaches sz, which may wait on, and
// dsz ends it when the grace is up.
TEST_P(DszEndsTest, AHangUpMidTransferEndsItAtOnce) {
  LargeTransfer transfer;
  transfer.protocol = Protocol();
  transfer.Run(OnATerminal(), [](LargeTransfer& t) {
    t.caller->HangUp();
    const auto gone = std::chrono::steady_clock::now();
    EXPECT_NE(WaitGuarded(t.dsz, 10000), -1) << "dsz still ran 10 s after the hang-up";
    EXPECT_LT(SecondsSince(gone), 5 + 3) << "dsz ended late after the hang-up";
    EXPECT_TRUE(SessionProcesses(t.dsz).empty()) << "sz left behind";
    kill(t.rz, SIGKILL);
  });
}

INSTANTIATE_TEST_SUITE_P(OnATerminalAndOnASocket, DszEndsTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("sx", "sb", "sz")),
                         [](const ::testing::TestParamInfo<DszEndsTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param) ? "Terminal_" : "Socket_") +
                                  std::get<1>(info.param);
                         });

// A stand-in for sz whose children outlive it: they hold sz's ends of the
// line and of its messages. dsz sees sz's end by its pid, ends the
// transfer when the receiver never answers, and leaves no process behind.
TEST(DszLeftovers, ChildrenOfSzHoldNothing) {
  const char* scripts[] = {
      "sleep 1000 &\nexec sz \"$@\"\n",
      "(sleep 1000 &)\nexec sz \"$@\"\n",
      "sz \"$@\"\nsleep 1000\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    Scratch dir;
    dir.Write("FREQHAVEN.DAT", "\"1\",\"A\"\r\n");
    dir.Write("sz", std::string("#!/bin/sh\n") + script, true);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t dsz = Spawn({.argv = {Dsz(), "port", "1", "sx", "FREQHAVEN.DAT"},
                             .workDir = dir.path,
                             .env = {{"FREQHAVEN_SZ", dir.path + "/sz"}, {"FREQHAVEN_DSZ_IDLE_SECONDS", "1"}},
                             .in = line[1],
                             .out = line[1],
                             .errFile = dir.path + "/stderr",
                             .newSession = true});
    close(line[1]);
    const int status = WaitGuarded(dsz, 15000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_LT(SecondsSince(start), 1 + 4) << "the idle time and a few seconds";
    EXPECT_NE(ReadFile(dir.path + "/stderr").find("the receiver never answered"), std::string::npos);
    std::vector<pid_t> left;
    for (int i = 0; i < 100 && !(left = SessionProcesses(dsz)).empty(); ++i) usleep(10000);
    EXPECT_TRUE(left.empty()) << left.size() << " processes left";
    for (pid_t pid : left) kill(pid, SIGKILL);
    close(line[0]);
  }
}

// A time setting far beyond any sensible one (its milliseconds overflow
// an int): dsz still waits with a bound it can convert, and ends on SIGTERM.
// In the sanitizer build an overflowing conversion would end it at once.
TEST(DszSettings, AHugeTimeSettingIsHeldToItsRange) {
  Scratch dir;
  dir.Write("FREQHAVEN.DAT", "\"1\",\"A\"\r\n");
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const pid_t dsz = Spawn({.argv = {Dsz(), "port", "1", "sb", "FREQHAVEN.DAT"},
                           .workDir = dir.path,
                           .env = {{"FREQHAVEN_DSZ_IDLE_SECONDS", "2147484"}, {"FREQHAVEN_DSZ_STALL_SECONDS", "2147484"}},
                           .in = line[1],
                           .out = line[1],
                           .errFile = dir.path + "/stderr"});
  close(line[1]);
  // The receiver's first answer, and then nothing: both watches run.
  ASSERT_EQ(write(line[0], "C", 1), 1);
  usleep(500000);
  EXPECT_NE(ProcessState(dsz), 0) << ReadFile(dir.path + "/stderr");
  kill(dsz, SIGTERM);
  const int status = WaitGuarded(dsz, 10000);
  EXPECT_TRUE(WIFEXITED(status)) << status << ": " << ReadFile(dir.path + "/stderr");
  EXPECT_EQ(ReadFile(dir.path + "/stderr").find("runtime error"), std::string::npos);
  close(line[0]);
}

}  // namespace
