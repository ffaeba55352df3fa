// Start-up against files and ports that would hold the node: a FIFO, a
// device or a directory where the door's files belong, and a port whose
// listener never takes the connection. The door refuses each at once (or
// within its connect bound) and always ends on SIGTERM; an error end on a
// sysop's terminal leaves its reason on the terminal's own screen.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_node.h"
#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

// A TCP listener on 127.0.0.1 that accepts nobody, its backlog filled by
// connections that are never taken: Linux then drops every new SYN, so a
// connect to it hangs for minutes.
class FullBacklogListener {
 public:
  FullBacklogListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("listener");
    port_ = ntohs(a.sin_port);
    // Connect until one no longer completes: the queue is full.
    for (int i = 0; i < 16; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      clients_.push_back(fd);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 300) == 0) {
        full_ = true;
        break;
      }
    }
  }
  ~FullBacklogListener() {
    for (int fd : clients_) close(fd);
    close(listener_);
  }
  int port() const { return port_; }
  bool full() const { return full_; }

 private:
  int listener_ = -1, port_ = 0;
  bool full_ = false;
  std::vector<int> clients_;
};

// The door started in `node` with no sysop's terminal, standard output and
// error in files of the node, as a BBS's node script runs it.
pid_t StartDoor(const NodeDirectory& node, const std::string& line,
                std::vector<std::pair<std::string, std::string>> env = {}) {
  env.emplace_back("FREQHAVEN_COM1", line);
  return Spawn({.argv = {BuildDir() + "/door/freqhaven"},
                .workDir = node.path,
                .env = env,
                .outFile = node.File("stdout.txt"),
                .errFile = node.File("stderr.txt"),
                .newSession = true});
}

void Replace(const NodeDirectory& node, const std::string& name, const std::function<void(const std::string&)>& make) {
  std::filesystem::remove(node.File(name));
  make(node.File(name));
}
void Fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }
void DevZero(const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }
void Directory(const std::string& path) { std::filesystem::create_directory(path); }

struct HostileCase {
  const char* name;
  // Puts the hostile thing in place; returns the caller's line setting.
  std::function<std::string(NodeDirectory&)> setup;
  int status;            // the door's own end
  const char* report;    // on standard error, or in ERRORS.DOR when logged
  bool logged = false;
  int ownEndMs = 5000;   // a guard, not a measure
};

std::vector<HostileCase> HostileCases(FullBacklogListener& listener) {
  // A line that takes every byte (standard output here is a file, and a
  // file is never a caller's line).
  const std::string stdio = "/dev/null";
  return {
      {"a FIFO as the drop file",
       [=](NodeDirectory& n) { Replace(n, "DORINFO1.DEF", Fifo); return stdio; }, 1,
       "freqhaven: File not found error\n"},
      {"a FIFO as freqhaven.cfg",
       [=](NodeDirectory& n) { Replace(n, "freqhaven.cfg", Fifo); return stdio; }, 1,
       "freqhaven: ERROR WITH DOOR's DEF FILE\n"},
      {"/dev/zero as freqhaven.cfg",
       [=](NodeDirectory& n) { Replace(n, "freqhaven.cfg", DevZero); return stdio; }, 1,
       "freqhaven: ERROR WITH DOOR's DEF FILE\n"},
      {"a directory as freqhaven.cfg",
       [=](NodeDirectory& n) { Replace(n, "freqhaven.cfg", Directory); return stdio; }, 1,
       "freqhaven: ERROR WITH DOOR's DEF FILE\n"},
      {"a FIFO as FREQHAVEN.DAT",
       [=](NodeDirectory& n) { Replace(n, "FREQHAVEN.DAT", Fifo); return stdio; }, 1,
       "freqhaven: File not found error: FREQHAVEN.DAT\n"},
      {"/dev/zero as FREQHAVEN.DAT",
       [=](NodeDirectory& n) { Replace(n, "FREQHAVEN.DAT", DevZero); return stdio; }, 1,
       "freqhaven: File not found error: FREQHAVEN.DAT\n"},
      // The port cannot be had: an error to log, into a FIFO.
      {"a FIFO as ERRORS.DOR",
       [=](NodeDirectory& n) { Fifo(n.File("ERRORS.DOR")); return n.File("no-such-line"); }, 4,
       "freqhaven: Permission denied (error 70): ERRORS.DOR: not a regular file\n"},
      // A connect nobody answers fails as a port that cannot be opened; with
      // no sysop's terminal nobody can answer the leaving pause either.
      {"a tcp: listener with a full backlog",
       [&listener](NodeDirectory&) { return "tcp:127.0.0.1:" + std::to_string(listener.port()); }, 3,
       "Error > 68 File >Freqhaven 1.00", true, 15000},
  };
}

NodeDirectory TwoRecordNode() {
  return NodeDirectory(RecordLine("146.5200", "Calling") + RecordLine("462.5625", "FRS 1"));
}

TEST(StartupHostileTest, EachHostileFileOrPortEndsTheDoorOnItsOwn) {
  FullBacklogListener listener;
  ASSERT_TRUE(listener.full()) << "the listener's backlog could not be filled";
  for (const HostileCase& c : HostileCases(listener)) {
    SCOPED_TRACE(c.name);
    NodeDirectory node = TwoRecordNode();
    const std::string line = c.setup(node);
    const pid_t pid = StartDoor(node, line);
    const int status = WaitGuarded(pid, c.ownEndMs);
    if (status == -1) {
      ADD_FAILURE() << "the door was still running: it had to be killed";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(ReadFile(node.File("stdout.txt")), "");
    if (c.logged) {
      EXPECT_EQ(ReadFile(node.File("ERRORS.DOR")).rfind(c.report, 0), 0u) << ReadFile(node.File("ERRORS.DOR"));
    } else {
      EXPECT_EQ(ReadFile(node.File("stderr.txt")), c.report);
    }
  }
}

TEST(StartupHostileTest, SigtermEndsTheDoorWithinTwoSecondsWhateverStartUpMeets) {
  FullBacklogListener listener;
  ASSERT_TRUE(listener.full()) << "the listener's backlog could not be filled";
  for (const HostileCase& c : HostileCases(listener)) {
    SCOPED_TRACE(c.name);
    NodeDirectory node = TwoRecordNode();
    const std::string line = c.setup(node);
    const pid_t pid = StartDoor(node, line);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const char state = ProcessState(pid);
    const bool running = state != 0 && state != 'Z';
    kill(pid, SIGTERM);
    const int status = WaitGuarded(pid, 2000);
    if (status == -1) {
      ADD_FAILURE() << "the door was still running 2 s after SIGTERM";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    // Ended by itself before the signal (a refused file), or by the signal:
    // carrier loss, nothing logged.
    if (running) {
      EXPECT_EQ(WEXITSTATUS(status), 3);
      if (c.logged) {
        EXPECT_FALSE(std::filesystem::exists(node.File("ERRORS.DOR")));
      }
    } else {
      EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
  }
}

// A line that cannot be had, with no sysop's terminal: nobody can answer
// the door, so it ends at once, whatever the idle minutes say. The door's
// own wake-up pipe is no line either: taken for one, the door talked to
// itself until the idle time ran out. The pipe is the first descriptors the
// door opens, 3 and 4, or 4 and 5 under a test runner that leaves its own 3
// open: 4 is one of its ends either way.
TEST(StartupHostileTest, ALineNobodyCanAnswerEndsTheDoorAtOnce) {
  for (const char* line : {"fd:99", "fd:4", "telnet:fd:4"}) {
    SCOPED_TRACE(line);
    NodeDirectory node = TwoRecordNode();
    const pid_t pid = StartDoor(node, line, {{"FREQHAVEN_IDLE_MINUTES", "0.2"}});
    const int status = WaitGuarded(pid, 3000);  // the idle time is 12 s
    ASSERT_NE(status, -1) << "the door waited for nobody";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadFile(node.File("ERRORS.DOR")).rfind("Error > 68 ", 0), 0u) << ReadFile(node.File("ERRORS.DOR"));
  }
}

// Whatever a line form names that is not a line (a terminal, a character
// device, a FIFO or a socket) is refused as a port that cannot be opened
// before one byte is written: the file is left exactly as it was. Standard
// output in a regular file is refused for `stdio` and `fd:1` alike.
TEST(StartupHostileTest, ARegularFileDirectoryOrBlockDeviceIsNeverTheCallersLine) {
  const std::string keep = "keep\nthese bytes\n";
  struct Case {
    const char* name;
    // Makes the thing in the node; returns the line form and the file that
    // must stay unchanged (empty: none besides the database).
    std::function<std::pair<std::string, std::string>(NodeDirectory&)> setup;
    bool byOption = false;  // --line= instead of FREQHAVEN_COM1
  };
  const std::vector<Case> cases = {
      {"a regular file",
       [&](NodeDirectory& n) { WriteFile(n.File("f"), keep); return std::pair{n.File("f"), n.File("f")}; }},
      {"a regular file by --line",
       [&](NodeDirectory& n) { WriteFile(n.File("f"), keep); return std::pair{n.File("f"), n.File("f")}; }, true},
      {"the database itself",
       [&](NodeDirectory& n) { return std::pair{n.File("FREQHAVEN.DAT"), n.File("FREQHAVEN.DAT")}; }, true},
      {"a symlink to a regular file",
       [&](NodeDirectory& n) {
         WriteFile(n.File("f"), keep);
         std::filesystem::create_symlink(n.File("f"), n.File("link"));
         return std::pair{n.File("link"), n.File("f")};
       }},
      {"a directory",
       [&](NodeDirectory& n) {
         std::filesystem::create_directory(n.File("d"));
         return std::pair{n.File("d"), std::string()};
       }},
      {"a block device",
       [&](NodeDirectory& n) {
         // A loop device's node, made here; only root can make one.
         if (mknod(n.File("blk").c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) return std::pair{std::string(), std::string()};
         return std::pair{n.File("blk"), std::string()};
       }},
      {"stdio with standard output in a file", [&](NodeDirectory&) { return std::pair{std::string("stdio"), std::string()}; }},
      {"fd:1 in a file", [&](NodeDirectory&) { return std::pair{std::string("fd:1"), std::string()}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDirectory node = TwoRecordNode();
    const std::string database = ReadFile(node.File("FREQHAVEN.DAT"));
    const auto [line, kept] = c.setup(node);
    if (line.empty()) {
      std::printf("skipped %s: no block device can be made here\n", c.name);
      continue;
    }
    const std::string before = kept.empty() ? "" : ReadFile(kept);
    const pid_t pid = c.byOption ? Spawn({.argv = {BuildDir() + "/door/freqhaven", "--line=" + line},
                                          .workDir = node.path,
                                          .outFile = node.File("stdout.txt"),
                                          .errFile = node.File("stderr.txt"),
                                          .newSession = true})
                                 : StartDoor(node, line);
    const int status = WaitGuarded(pid, 5000);
    ASSERT_NE(status, -1) << "the door was still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadFile(node.File("ERRORS.DOR")).rfind("Error > 68 ", 0), 0u) << ReadFile(node.File("ERRORS.DOR"));
    EXPECT_EQ(ReadFile(node.File("stdout.txt")), "");
    EXPECT_EQ(ReadFile(node.File("FREQHAVEN.DAT")), database);
    if (!kept.empty()) EXPECT_EQ(ReadFile(kept), before);
  }
}

// A terminal emulator that keeps the alternate screen apart, as the sysop's
// terminal does: tmux, on a server of the test's own.
class Tmux {
 public:
  // A server of its own for each: a name used again could reach the
  // server the last one's kill-server is still ending.
  Tmux() : socket_("freqhaven-test-" + std::to_string(getpid()) + "-" + std::to_string(++made_)) {}
  ~Tmux() { Run({"kill-server"}); }
  std::string Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    ScratchDirectory scratch("freqhaven-tmux");
    const pid_t pid = Spawn({.argv = args, .outFile = scratch.File("out"), .errFile = scratch.File("out")});
    WaitGuarded(pid, 5000);
    return ReadFile(scratch.File("out"));
  }
  std::string Screen() { return Run({"capture-pane", "-p", "-t", "door"}); }
  // Waits for `needle` on the screen; false on the time-out.
  bool WaitFor(const std::string& needle, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      if (Screen().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  static inline int made_ = 0;
  std::string socket_;
};

TEST(StartupHostileTest, TheReasonForAnErrorEndStaysOnTheSysopsTerminal) {
  struct Case {
    const char* name;
    bool portSet;        // FREQHAVEN_COM1 names a line that is not there
    bool dropFile;       // a DOOR32.SYS in the node
    std::string reason;  // on the terminal after the door
    int status;
  } cases[] = {
      {"no DOOR32.SYS", false, false, "freqhaven: File not found error\n", 1},
      // A logged error: the sysop saw only the leaving screens and answered
      // their pause.
      {"a port that cannot be opened", true, true, "freqhaven: Device unavailable (error 68): ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDirectory node(RecordLine("146.5200", "Calling"), {.remoteCaller = false});
    const std::string settings = c.portSet ? "FREQHAVEN_COM1=" + node.File("no-line") : "-u FREQHAVEN_COM1";
    node.Configure({.bbsType = "DOOR32", .dropFile = "DOOR32.SYS"});
    if (c.dropFile) WriteFile(node.File("DOOR32.SYS"), ReadFile(SourceDir() + "/door/startup/testdata/door32.sys"));
    Tmux tmux;
    const std::string command = "cd '" + node.path + "' && env -u FREQHAVEN_COM2 " + settings + " '" + BuildDir() +
                                "/door/freqhaven' 2>stderr.txt; echo \"exit status $?\"; sleep 60";
    tmux.Run({"new-session", "-d", "-s", "door", "-x", "80", "-y", "25", command});
    if (c.status == 2) {
      ASSERT_TRUE(tmux.WaitFor("H i t   R e t u r n")) << tmux.Screen();
      tmux.Run({"send-keys", "-t", "door", "Enter"});
    }
    ASSERT_TRUE(tmux.WaitFor("exit status ")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_NE(screen.find("exit status " + std::to_string(c.status)), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.reason), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(node.File("stderr.txt")), "");
  }
}

}  // namespace
}  // namespace freqhaven::testing
