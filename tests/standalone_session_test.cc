// Sessions without a BBS (--standalone): the door asks the caller's name on
// the line, takes it from the command line, or shows out a caller who
// gives none. The telnet callers come through an accept loop that hands
// each connection to the door as its descriptor 0, as inetd and systemd do.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "door/startup/standalone_caller.h"
#include "tests/support/door_node.h"
#include "tests/support/one_call_server.h"
#include "tests/support/pty_program.h"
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
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000)) << Tail(caller.output());
  size_t from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, from)) << Tail(caller.output());
  ASSERT_TRUE(Answer(caller, "5\r", "Thanks " + first + " for using Freqhaven v1.00")) << Tail(caller.output());
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 5000)) << Tail(caller.output());
  from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Returning to:   The Scanner Shack", 5000, from)) << Tail(caller.output());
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
  ASSERT_TRUE(caller.ReadUntil(kNamePrompt, 10000)) << Tail(caller.output());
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
    ASSERT_TRUE(caller.ReadUntil(kNamePrompt, 10000)) << Tail(caller.output());
    ASSERT_TRUE(Answer(caller, "jx", "X"));
    size_t from = caller.output().size();
    caller.Write(std::string(1, kEraseKey));
    ASSERT_TRUE(caller.ReadUntil("\b \b", 5000, from)) << Tail(caller.output());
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
    ASSERT_TRUE(door.ReadUntil(kNamePrompt, 5000)) << Tail(door.output());
    for (int i = 1; i < kNameAttempts; ++i) {
      const size_t from = door.output().size();
      door.Write(i == 1 ? "  \r" : "\r");
      ASSERT_TRUE(door.ReadUntil(kNamePrompt, 5000, from)) << Tail(door.output());
    }
    door.Write("\r");
    ASSERT_TRUE(door.ReadUntil(kNameNotGiven, 5000)) << Tail(door.output());
    const ExitStatus st = door.WaitExit(5000);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(door.output().find("\x1b[2J"), std::string::npos) << "a screen after no name";
  }
  {
    PtyProgram door(DoorOptions(node, {.line = DoorStart::Line::kStdio,
                                       .args = {"--standalone", "--caller=ANN  lee"},
                                       .env = {{"FREQHAVEN_STANDALONE_MINUTES", "1"}}}));
    ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000)) << Tail(door.output());
    EXPECT_EQ(door.output().find(kNamePrompt), std::string::npos);
    ASSERT_TRUE(door.ReadUntil("MINUTES REMAINING!!", 5000)) << Tail(door.output());
  }
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_NE(log.find(" node 1 - no-name"), std::string::npos) << log;
  EXPECT_NE(log.find(" Ann Lee enter standalone"), std::string::npos) << log;
}

}  // namespace
}  // namespace freqhaven::testing
