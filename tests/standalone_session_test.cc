// Sessions without a BBS (--standalone): the door asks the caller's name on
// the line, takes it from the command line, or shows out a caller who
// gives none. The telnet callers come through an accept loop that hands
// each connection to the door as its descriptor 0, as inetd and systemd do.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "door/startup/charset_probe.h"
#include "door/leaving/leave_door.h"
#include "door/startup/standalone_caller.h"
#include "door/sysop/login_watch.h"
#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"
#include "tests/support/one_call_server.h"
#include "tests/support/pty_program.h"
#include "tests/support/socket_caller.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

constexpr char kEraseKey = 127;  // what xterm, tmux and PuTTY send for Backspace

// The example's BBS name, on the goodbye screen.
NodeDirectory StandaloneNode() {
  return NodeDirectory(RecordLine("146.5200", "Calling") + RecordLine("462.5625", "FRS 1"),
                       {.remoteCaller = false});
}

// The title screen, the main menu and out again; the client ends with the
// call.
void TitleToGoodbye(PtyProgram& caller, const std::string& first = "John") {
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  size_t from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, from));
  ASSERT_TRUE(Answer(caller, "5\r", "Thanks " + first + " for using Freqhaven v1.00"));
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 5000));
  from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil(kStandaloneGoodbye, 5000, from));
  // Without a BBS nothing sends the caller back to one.
  EXPECT_TRUE(LacksText(caller.output(), "BBS"));
  EXPECT_TRUE(caller.WaitExit(10000).exited) << "the client did not end with the call";
}

// A port on 127.0.0.1 that nobody listens on now, for a host to take.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

// Whether a host listens on `port` yet (within a few seconds), told by the
// kernel's table of sockets rather than by a call that would start a door.
bool Listening(int port) {
  char local[32];
  std::snprintf(local, sizeof local, ":%04X 00000000:0000 0A", port);
  for (int tries = 0; tries < 100; ++tries) {
    if (ReadFile("/proc/net/tcp").find(local) != std::string::npos) return true;
    usleep(50 * 1000);
  }
  return false;
}

// The caller gives the name asked, then the whole session.
void NamedSession(PtyProgram& caller) {
  ASSERT_TRUE(caller.ReadUntil(kNamePrompt, 10000));
  ASSERT_TRUE(Answer(caller, "john smith", "SMITH"));
  caller.Write("\r");
  TitleToGoodbye(caller);
}

// A host that runs until the test ends.
struct Host {
  explicit Host(const SpawnOptions& options) : pid(Spawn(options)) {}
  ~Host() {
    kill(pid, SIGTERM);
    WaitGuarded(pid, 5000);
  }
  pid_t pid;
};

// The README's socat and inetd lines as written there, with this test's
// port, node directory and programs: a telnet caller each, named by hand.
TEST(StandaloneSessionTest, TheReadmesSocatAndInetdLinesHostTheDoor) {
  {
    SCOPED_TRACE("socat");
    NodeDirectory node = StandaloneNode();
    const int port = FreePort();
    Host socat({.argv = {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,max-children=16",
                         "EXEC:freqhaven --standalone --node=auto,nofork"},
                .workDir = node.path,
                .env = {{"FREQHAVEN_COM1", "telnet:fd:0"}, {"PATH", BuildDir() + "/door:/usr/bin:/bin"}},
                .err = kInherit});
    ASSERT_TRUE(Listening(port));
    PtyProgram caller({.path = "/usr/bin/telnet", .args = {"127.0.0.1", std::to_string(port)}});
    NamedSession(caller);
  }
  if (geteuid() != 0) {
    std::fprintf(stderr, "skipped the inetd line: inetd runs its programs as a named user only as root\n");
    return;
  }
  {
    SCOPED_TRACE("inetd");
    NodeDirectory node = StandaloneNode();
    const int port = FreePort();
    WriteFile(node.File("inetd.conf"), "127.0.0.1:" + std::to_string(port) +
                                           " stream tcp nowait root /usr/bin/env env -C " + node.path + " " +
                                           BuildDir() + "/door/freqhaven --standalone --node=auto --line=telnet:fd:0\n");
    Host inetd({.argv = {"/usr/sbin/inetutils-inetd", "-d", "-p" + node.File("inetd.pid"), node.File("inetd.conf")},
                .errFile = node.File("inetd.log")});
    ASSERT_TRUE(Listening(port)) << ReadFile(node.File("inetd.log"));
    PtyProgram caller({.path = "/usr/bin/plink", .args = {"-telnet", "-batch", "127.0.0.1", "-P", std::to_string(port)}});
    NamedSession(caller);
  }
}

// Debian's telnet and PuTTY's plink: the name asked before the title
// screen, typed with a mistake erased by Backspace, the whole session.
TEST(StandaloneSessionTest, TelnetCallersAreAskedTheirNameAndBackspaceErases) {
  struct Client {
    const char* name;
    std::vector<std::string> args;  // the port goes last
  } clients[] = {
      {"/usr/bin/telnet", {"127.0.0.1"}},
      {"/usr/bin/plink", {"-telnet", "-batch", "127.0.0.1", "-P"}},
  };
  for (const Client& client : clients) {
    SCOPED_TRACE(client.name);
    NodeDirectory node = StandaloneNode();
    OneCallServer host({.argv = {BuildDir() + "/door/freqhaven", "--standalone", "--node=auto", "--line=telnet:fd:0"},
                        .workDir = node.path});
    std::vector<std::string> args = client.args;
    args.push_back(std::to_string(host.port()));
    PtyProgram caller({.path = client.name, .args = args});
    ASSERT_TRUE(caller.ReadUntil(kNamePrompt, 10000));
    ASSERT_TRUE(Answer(caller, "jx", "X"));
    size_t from = caller.output().size();
    caller.Write(std::string(1, kEraseKey));
    ASSERT_TRUE(caller.ReadUntil("\b \b", 5000, from));
    ASSERT_TRUE(Answer(caller, "ohn  smith", "SMITH"));
    caller.Write("\r");
    TitleToGoodbye(caller);
    EXPECT_EQ(host.WaitExit(), 0);
    const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
    EXPECT_NE(log.find(" node 1 John Smith enter standalone line telnet:fd:0 speed - colour on"), std::string::npos)
        << log;
  }
}

// PuTTY's plink and Debian's rlogin as a door server's caller: the name
// from the handshake (its tag logged, not shown), no question asked.
TEST(StandaloneSessionTest, RloginCallersAreNamedByTheHandshake) {
  struct Client {
    const char* name;
    std::vector<std::string> args;  // the port goes last
    bool needsRoot;                 // rlogin binds a reserved port
  } clients[] = {
      {"/usr/bin/plink", {"-rlogin", "-batch", "-l", "[HVN]zed alpha", "127.0.0.1", "-P"}, false},
      {"/usr/bin/rlogin", {"-l", "[HVN]zed alpha", "127.0.0.1", "-p"}, true},
  };
  for (const Client& client : clients) {
    SCOPED_TRACE(client.name);
    if (client.needsRoot && geteuid() != 0) {
      std::fprintf(stderr, "skipped %s: it needs root for its reserved port\n", client.name);
      continue;
    }
    NodeDirectory node = StandaloneNode();
    OneCallServer host({.argv = {BuildDir() + "/door/freqhaven", "--standalone", "--node=auto", "--line=rlogin:fd:0"},
                        .workDir = node.path});
    std::vector<std::string> args = client.args;
    args.push_back(std::to_string(host.port()));
    PtyProgram caller({.path = client.name, .args = args});
    TitleToGoodbye(caller, "Zed");
    EXPECT_EQ(caller.output().find(kNamePrompt), std::string::npos);
    EXPECT_EQ(host.WaitExit(), 0);
    const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
    EXPECT_NE(log.find(" node 1 [HVN]Zed Alpha enter standalone line rlogin:fd:0 speed - colour on"), std::string::npos)
        << log;
  }
}

// Something that is no rlogin client (a web browser's request): the door
// hangs up on it at once, having sent nothing.
TEST(StandaloneSessionTest, ABrokenRloginHandshakeHangsUp) {
  NodeDirectory node = StandaloneNode();
  OneCallServer host({.argv = {BuildDir() + "/door/freqhaven", "--standalone", "--line=rlogin:fd:0"},
                      .workDir = node.path});
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(host.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(write(s, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  char reply[64];
  EXPECT_EQ(read(s, reply, sizeof reply), 0) << "the door answered a broken handshake";
  close(s);
  EXPECT_EQ(host.WaitExit(), 3);
  EXPECT_NE(ReadFile(node.File("FREQHAVEN.LOG")).find("leave status 3 (carrier lost)"), std::string::npos);
}

// Three blank answers and the caller is shown out; --caller asks nothing;
// the standalone minutes are a time limit of their own.
TEST(StandaloneSessionTest, ThreeBlankNamesShowTheCallerOutAndTheCommandLineNameAsksNothing) {
  NodeDirectory node = StandaloneNode();
  {
    PtyProgram door(DoorOptions(node, {.line = DoorStart::Line::kStdio, .args = {"--standalone"}}));
    ASSERT_TRUE(door.ReadUntil(kNamePrompt, 5000));
    for (int i = 1; i < kNameAttempts; ++i) {
      const size_t from = door.output().size();
      door.Write(i == 1 ? "  \r" : "\r");
      ASSERT_TRUE(door.ReadUntil(kNamePrompt, 5000, from));
    }
    door.Write("\r");
    ASSERT_TRUE(door.ReadUntil(kNameNotGiven, 5000));
    const ExitStatus st = door.WaitExit(5000);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(door.output().find("\x1b[2J"), std::string::npos) << "a screen after no name";
  }
  {
    PtyProgram door(DoorOptions(node, {.line = DoorStart::Line::kStdio,
                                       .args = {"--standalone", "--caller=ANN  lee"},
                                       .env = {{"FREQHAVEN_STANDALONE_MINUTES", "1"}}}));
    ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000));
    EXPECT_EQ(door.output().find(kNamePrompt), std::string::npos);
    ASSERT_TRUE(door.ReadUntil("MINUTES REMAINING!!", 5000));
  }
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_NE(log.find(" node 1 - no-name"), std::string::npos) << log;
  EXPECT_NE(log.find(" Ann Lee enter standalone"), std::string::npos) << log;
}

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How many times `needle` stands in `text`.
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Sixteen connections that never send a byte (a scanner, a bot) take every
// node; the 17th caller is told so. At the login bound each silent one is
// shown out and its node freed, and the next caller is served.
TEST(StandaloneSessionTest, SilentCallersAreFreedAtTheLoginBoundAndTheNextIsServed) {
  constexpr int kNodes = 16, kLoginSeconds = 3;
  NodeDirectory node = StandaloneNode();
  const int port = FreePort();
  Host socat({.argv = {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                       "EXEC:freqhaven --standalone --node=auto,nofork"},
              .workDir = node.path,
              .env = {{"FREQHAVEN_COM1", "telnet:fd:0"},
                      {"FREQHAVEN_LOGIN_SECONDS", std::to_string(kLoginSeconds)},
                      {"PATH", BuildDir() + "/door:/usr/bin:/bin"}},
              .err = kInherit});
  ASSERT_TRUE(Listening(port));
  std::vector<SocketCaller> silent;
  const long long start = SteadyMs();
  for (int i = 0; i < kNodes; ++i) silent.push_back(SocketCaller::Connect(port, /*telnet=*/true));
  // The charset question comes once a caller holds a node.
  for (SocketCaller& caller : silent) ASSERT_TRUE(caller.ReadUntil("\x1b[6n", 10000)) << caller.output();
  {
    SocketCaller late = SocketCaller::Connect(port, true);
    EXPECT_TRUE(late.ReadUntil("Sorry, every node is busy", 5000)) << late.output();
  }
  for (SocketCaller& caller : silent) {
    ASSERT_TRUE(caller.WaitClosed(kLoginSeconds * 1000 + 10000)) << "a silent caller still holds a node";
    EXPECT_NE(caller.output().find(kLoginTimeUp), std::string::npos) << caller.output();
  }
  const long long freedMs = SteadyMs() - start;
  EXPECT_GE(freedMs, kLoginSeconds * 1000 - 200);
  SocketCaller next = SocketCaller::Connect(port, true);
  ASSERT_TRUE(next.ReadUntil(kNamePrompt, 10000)) << next.output();
  next.Write("ann lee\r");
  EXPECT_TRUE(next.ReadUntil(kPressReturn, 10000)) << next.output();
  next.Close();
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_EQ(Count(log, " - login-time"), static_cast<size_t>(kNodes)) << log;
  EXPECT_EQ(Count(log, "leave status 6 (idle)"), static_cast<size_t>(kNodes)) << log;
}

// This test's own network namespace, undone when it ends: packets can be
// dropped there without touching the machine's network.
class OwnNetwork {
 public:
  OwnNetwork() : home_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
    if (home_ < 0 || unshare(CLONE_NEWNET) != 0) return;
    entered_ = true;
    up_ = Run({"ip", "link", "set", "lo", "up"});
  }
  ~OwnNetwork() {
    if (entered_) setns(home_, CLONE_NEWNET);
    if (home_ >= 0) close(home_);
  }
  bool ready() const { return up_; }
  static bool Run(const std::vector<std::string>& argv) {
    const int status = WaitGuarded(Spawn({.argv = argv, .err = kInherit}), 10000);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int home_;
  bool entered_ = false, up_ = false;
};

int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// A caller whose link vanishes (a dropped Wi-Fi, a NAT that forgot): from
// one moment every packet to and from its end is dropped, and it never
// hangs up. The kernel's keepalive finds it gone within the keepalive
// bound, long before the login bound or the idle minutes would.
TEST(StandaloneSessionTest, AHalfOpenCallerIsFreedWithinTheKeepaliveBound) {
  if (geteuid() != 0) GTEST_FAIL() << "a network namespace and nft need root";
  OwnNetwork network;
  ASSERT_TRUE(network.ready()) << "no network namespace of the test's own (unshare, ip link set lo up)";
  NodeDirectory node = StandaloneNode();
  constexpr int kKeepaliveSeconds = 2;
  OneCallServer host({.argv = {BuildDir() + "/door/freqhaven", "--standalone", "--node=auto", "--line=telnet:fd:0"},
                      .env = {{"FREQHAVEN_KEEPALIVE_SECONDS", std::to_string(kKeepaliveSeconds)},
                              {"FREQHAVEN_LOGIN_SECONDS", "3600"}},
                      .workDir = node.path});
  SocketCaller caller = SocketCaller::Connect(host.port(), true);
  ASSERT_TRUE(caller.ReadUntil(kNamePrompt, 10000)) << caller.output();
  const std::string port = std::to_string(LocalPort(caller.fd()));
  ASSERT_TRUE(OwnNetwork::Run({"nft", "add table inet halfopen"})) << "nft cannot start";
  ASSERT_TRUE(OwnNetwork::Run({"nft", "add chain inet halfopen out { type filter hook output priority 0 ; }"}));
  ASSERT_TRUE(OwnNetwork::Run({"nft", "add rule inet halfopen out tcp sport " + port + " drop"}));
  ASSERT_TRUE(OwnNetwork::Run({"nft", "add rule inet halfopen out tcp dport " + port + " drop"}));
  const long long cut = SteadyMs();
  // Idle, then probes a second apart; the user timeout ends it after the
  // first unanswered one. The guard is far past that, far below the idle
  // minutes.
  EXPECT_EQ(host.WaitExit(30000), 3);
  const long long goneMs = SteadyMs() - cut;
  EXPECT_LE(goneMs, 4 * kKeepaliveSeconds * 1000 + 2000) << "found gone only after " << goneMs << " ms";
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_NE(log.find(" - carrier-lost"), std::string::npos) << log;
}

}  // namespace
}  // namespace freqhaven::testing
