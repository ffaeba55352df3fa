// A caller who floods the line, and one who takes no output: the door's
// memory stays flat, and the idle watch, the caller's time and the sysop's
// F8 still end the session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"
#include "tests/support/sanitizer.h"

namespace freqhaven::testing {
namespace {

constexpr size_t kFloodBytes = 200u << 20;
constexpr long long kMostDoorKb = 20 * 1024;
const std::string kDatabase = RecordLine("146.52", "CALLING");
const std::string kF8 = "\x1b[19~";

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A "VmHWM:" or "VmRSS:" line of /proc/PID/status, in kB; -1 when gone.
long long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

// The door's memory must not grow with a flood. Under AddressSanitizer
// the baseline is the sanitizer's own, and freed memory is held for a
// while unless told otherwise: there the growth counts.
::testing::AssertionResult FlatMemory(long long beforeKb, long long peakKb) {
#ifdef FREQHAVEN_ASAN
  const long long grown = peakKb - beforeKb;
#else
  const long long grown = peakKb;
  (void)beforeKb;
#endif
  if (peakKb > 0 && grown < kMostDoorKb) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "peak " << peakKb << " kB, " << beforeKb << " kB before the flood";
}

std::vector<std::pair<std::string, std::string>> Env(std::vector<std::pair<std::string, std::string>> env) {
  // Freed memory held for reuse checks would look like growth.
  env.emplace_back("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1:quarantine_size_mb=1");
  return env;
}

// `bytes` NUL bytes to the caller's line from another thread, while this
// one reads what the door sends.
void NulFlood(PtyProgram& door, size_t bytes) {
  std::atomic<bool> written{false};
  std::thread writer([&] {
    const std::string chunk(1 << 20, '\0');
    for (size_t sent = 0; sent < bytes; sent += chunk.size()) door.Write(chunk);
    written = true;
  });
  const bool done = door.ReadUntil([&](const std::string&) { return written.load(); }, 100000);
  if (!done) door.Signal(SIGKILL);  // frees a writer stuck on the line
  writer.join();
  ASSERT_TRUE(done) << "the flood was not taken";
}

struct FloodLine {
  const char* name;
  PtyOptions::LineKind kind;
  std::string form;  // FREQHAVEN_COM1
};

void PrintTo(const FloodLine& line, std::ostream* os) { *os << line.name; }

class FloodTest : public ::testing::TestWithParam<FloodLine> {};

// Two hundred megabytes of NUL at the pause: read no faster than the
// session takes keys, so memory stays flat; the idle watch set before it
// ends the session once it stops.
TEST_P(FloodTest, MemoryStaysFlatAndTheIdleWatchStillEnds) {
  signal(SIGPIPE, SIG_IGN);
  NodeDirectory node(kDatabase);
  PtyOptions options{.path = BuildDir() + "/door/freqhaven",
                     .env = Env({{"FREQHAVEN_COM1", GetParam().form}, {"FREQHAVEN_IDLE_MINUTES", "0.05"}}),
                     .workDir = node.path,
                     .line = GetParam().kind,
                     .stderrFile = node.File("stderr.txt")};
  PtyProgram door(options);
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  const long long beforeKb = StatusKb(door.pid(), "VmRSS");
  NulFlood(door, kFloodBytes);
  const long long peakKb = StatusKb(door.pid(), "VmHWM");
  const ExitStatus st = door.WaitExit(30000);  // a guard, not a measure
  ASSERT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 6);
  EXPECT_TRUE(FlatMemory(beforeKb, peakKb));
  EXPECT_TRUE(HoldsText(door.output(), "NO KEY PRESSED"));
}

INSTANTIATE_TEST_SUITE_P(Lines, FloodTest,
                         ::testing::Values(FloodLine{"TelnetSocket", PtyOptions::LineKind::kSocket, "telnet:{LINE}"},
                                           FloodLine{"Pty", PtyOptions::LineKind::kSecondPty, "{LINE}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that never runs dry (/dev/zero): the caller's time still ends
// the session, and memory stays flat.
TEST(FloodTest, TheTimeLimitEndsASessionOnAnEndlessLine) {
  NodeDirectory node(kDatabase);
  WriteFile(node.File("DORINFO1.DEF"),
            "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
            "SPRINGFIELD\r\n1\r\n30\r\n0.05\r\n");
  PtyProgram door({.path = BuildDir() + "/door/freqhaven",
                   .env = Env({{"FREQHAVEN_COM1", "/dev/zero"}, {"FREQHAVEN_TIME_LIMIT", "on"}}),
                   .workDir = node.path});
  // The goodbye screen on the sysop's terminal.
  ASSERT_TRUE(door.ReadUntil("Returning to:", 30000));
  const ExitStatus st = door.WaitExit(10000);
  ASSERT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 5);
#ifndef FREQHAVEN_ASAN
  // The door is this test's only child: the peak of the children is its.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_TRUE(FlatMemory(0, children.ru_maxrss));
#endif
}

// The door on a real TCP socket (descriptor 5, a raw "fd:5" line) whose
// caller keeps a small receive buffer, with a pty as the sysop's terminal,
// drained in the background as a sysop's terminal would be.
class TcpCallerDoor {
 public:
  TcpCallerDoor(const NodeDirectory& node, std::vector<std::pair<std::string, std::string>> env) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      throw std::runtime_error("listener");
    caller_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (connect(caller_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) throw std::runtime_error("connect");
    const int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    int slave;
    if (door < 0 || openpty(&terminal_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    env.emplace_back("FREQHAVEN_COM1", "fd:5");
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      const int err = open(node.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, 2);
      dup2(door, 5);
      for (int fd = 6; fd < 1024; ++fd) close(fd);
      if (err != 5) close(err);
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      signal(SIGPIPE, SIG_DFL);
      if (chdir(node.path.c_str()) != 0) _exit(126);
      execl((BuildDir() + "/door/freqhaven").c_str(), "freqhaven", nullptr);
      _exit(127);
    }
    close(slave);
    close(door);
    drainer_ = std::thread([this] {
      while (!stop_) {
        pollfd p{terminal_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(terminal_, buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        screen_.append(buf, n);
      }
    });
  }
  ~TcpCallerDoor() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    drainer_.join();
    close(terminal_);
    close(caller_);
  }

  // Reads the line until `needle` came.
  bool ReadUntil(const std::string& needle, int timeoutMs = 5000) {
    const long long deadline = NowMs() + timeoutMs;
    while (line_.find(needle) == std::string::npos) {
      const long long left = deadline - NowMs();
      pollfd p{caller_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[4096];
      const ssize_t n = read(caller_, buf, sizeof buf);
      if (n <= 0) return false;
      line_.append(buf, n);
    }
    return true;
  }
  // Types keys without reading, until the door takes no more.
  void TypeUntilHeld() {
    // A key and its erase, again and again: each pair is echoed (A, then
    // BS blank BS) while the line stays short of its cap.
    std::string keys;
    while (keys.size() < 64 * 1024) keys += "a\x7f";
    const long long deadline = NowMs() + 20000;
    long long lastMoved = NowMs();
    while (NowMs() < deadline && NowMs() - lastMoved < 1000) {
      if (send(caller_, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        lastMoved = NowMs();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  void Sysop(const std::string& keys) { (void)!write(terminal_, keys.data(), keys.size()); }
  pid_t pid() const { return pid_; }
  // The exit status, or -1 when the door was still running at `timeoutMs`.
  int WaitExit(int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (NowMs() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  int caller_ = -1, terminal_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string line_;
  std::thread drainer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string screen_;
};

// A caller who types and never reads: once the line takes no byte for the
// idle minutes, the caller counts as gone.
TEST(NonReadingCallerTest, TheIdleTimeEndsASessionWhoseCallerTakesNoOutput) {
  NodeDirectory node(kDatabase);
  TcpCallerDoor door(node, Env({{"FREQHAVEN_IDLE_MINUTES", "0.05"}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  door.TypeUntilHeld();
  const long long peakKb = StatusKb(door.pid(), "VmHWM");
  // Three seconds of idle time, and a generous margin.
  EXPECT_EQ(door.WaitExit(3000 + 8000), 3);
#ifndef FREQHAVEN_ASAN
  EXPECT_TRUE(FlatMemory(0, peakKb));
#else
  (void)peakKb;
#endif
}

// The caller's time runs out while output waits: the session ends then,
// the goodbye screen waiting a few seconds on a line that takes nothing.
TEST(NonReadingCallerTest, TheTimeLimitEndsASessionWhoseCallerTakesNoOutput) {
  NodeDirectory node(kDatabase);
  WriteFile(node.File("DORINFO1.DEF"),
            "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
            "SPRINGFIELD\r\n1\r\n30\r\n0.1\r\n");  // six seconds
  TcpCallerDoor door(node, Env({{"FREQHAVEN_TIME_LIMIT", "on"}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  door.TypeUntilHeld();
  // Six seconds from the start, five for the goodbye, and a margin.
  EXPECT_EQ(door.WaitExit(6000 + 5000 + 8000), 3);
}

TEST(NonReadingCallerTest, F8EndsASessionWhoseCallerTakesNoOutput) {
  NodeDirectory node(kDatabase);
  TcpCallerDoor door(node, Env({}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  door.TypeUntilHeld();
  door.Sysop(kF8);
  EXPECT_EQ(door.WaitExit(3000), 7);
}

// The caller's XOFF held on a line with flow control 1 (IXON on the pty):
// the same as a caller who reads nothing.
class XoffTest : public ::testing::TestWithParam<bool> {};

TEST_P(XoffTest, HeldXoffEndsOnTheIdleTimeOrAtF8) {
  const bool f8 = GetParam();
  NodeDirectory node(kDatabase);
  WriteFile(node.File("freqhaven.cfg"),
            "Pat\nSysop\nQBBS\nThe Scanner Shack\nDORINFO1.DEF\nCOM1\n1\n555-0100\n");
  DoorStart start;
  if (!f8) start.env.emplace_back("FREQHAVEN_IDLE_MINUTES", "0.05");
  PtyProgram door(DoorOptions(node, start));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  door.Write("\x13");  // XOFF
  door.Drain(100);
  door.Write("abc");
  door.Drain(300);
  if (f8) door.WriteTerminal(kF8);
  const ExitStatus st = door.WaitExit(f8 ? 3000 : 3000 + 8000);
  ASSERT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, f8 ? 7 : 3);
}

INSTANTIATE_TEST_SUITE_P(Ends, XoffTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "F8" : "IdleTime"); });

}  // namespace
}  // namespace freqhaven::testing
