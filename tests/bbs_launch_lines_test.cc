// Each launch line of the README's BBS packages table, run as its package
// runs it: the package's drop file in a directory of the node's own (named
// with blanks, a /c and small letters), the placeholders filled in, and two
// nodes at once from one shared door directory.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/support/door_node.h"
#include "tests/support/passthru_host.h"
#include "tests/support/pty_program.h"
#include "tests/support/socket_caller.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

std::string Fixture(const std::string& name) { return ReadFile(SourceDir() + "/door/startup/testdata/" + name); }

// The launch lines of the README's "BBS packages" table, by the first word
// of the package's name.
std::map<std::string, std::string> ReadmeLaunchLines() {
  std::istringstream readme(ReadFile(SourceDir() + "/README.md"));
  std::map<std::string, std::string> lines;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.rfind("#", 0) == 0) inSection = line == "### BBS packages";
    std::smatch m;
    if (inSection && std::regex_match(line, m, std::regex(R"(\| (\S+)[^|]*\| `([^`]+)` \|.*)"))) lines[m[1]] = m[2];
  }
  return lines;
}

// The words of `line` with the package's placeholders filled in and the
// door's program where the package would find it.
std::vector<std::string> Filled(const std::string& line, const std::map<std::string, std::string>& values) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    for (const auto& [key, value] : values)
      for (size_t at; (at = word.find(key)) != std::string::npos;) word.replace(at, key.size(), value);
    words.push_back(word == "freqhaven" ? BuildDir() + "/door/freqhaven" : word);
  }
  return words;
}

// One caller's short visit: the title screen, the main menu, the thanks
// screen and back to the BBS.
template <class Caller>
::testing::AssertionResult Visit(Caller& caller, const std::string& first) {
  if (auto r = caller.ReadUntil(kPressReturn, 10000); !r) return r;
  caller.Write("\r");
  if (auto r = caller.ReadUntil("Enter Choice:  ", 5000, caller.output().rfind(kPressReturn)); !r) return r;
  caller.Write("5\r");
  if (auto r = caller.ReadUntil("Thanks " + first + " for using Freqhaven v1.00"); !r) return r;
  caller.Write("\r");
  return caller.ReadUntil("Returning to:   The Haven");
}

// The door directory every node shares, and the BBS's tree of node
// directories.
struct Bbs {
  Bbs()
      : door(RecordLine("146.5200", "Calling") + RecordLine("462.5625", "FRS 1"),
             {.configured = false, .remoteCaller = false}),
        root("freqhaven-bbs") {
    // Line 3 and line 5 name another BBS's file: the command line decides.
    WriteFile(door.File("freqhaven.cfg"), "Ann\nJones\nRBBS\nThe Haven\nMESSAGES\nCOM1\n0\n555-0100\n");
  }
  // A node's own directory, made.
  std::string NodeDir(const std::string& under) const {
    const std::string dir = root.path + "/" + under;
    std::filesystem::create_directories(dir);
    return dir;
  }
  std::string Log() const { return ReadFile(door.File("FREQHAVEN.LOG")); }
  NodeDirectory door;
  ScratchDirectory root;
};

// A listener on 127.0.0.1 as ENiGMA opens one for a socket door.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() { close(fd); }
  // The door's connection; -1 when none came within `ms`.
  int Accept(int ms) const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  }
  int fd, port;
};

constexpr const char* kNodeDirs[] = {"Temp Nodes/c/node 1", "Temp Nodes/c/node 2"};

TEST(BbsLaunchLinesTest, TheReadmeNamesEachPackage) {
  const auto lines = ReadmeLaunchLines();
  for (const char* package : {"Synchronet", "ENiGMA½", "Mystic", "WWIV"})
    EXPECT_EQ(lines.count(package), 1u) << package;
}

TEST(BbsLaunchLinesTest, HelpNamesTheOptions) {
  ScratchDirectory dir("freqhaven-help");
  const pid_t help = Spawn({.argv = {BuildDir() + "/door/freqhaven", "--help"}, .outFile = dir.File("help")});
  EXPECT_EQ(WaitGuarded(help), 0);
  const std::string text = ReadFile(dir.File("help"));
  for (const char* option : {"--dropfile=PATH", "-D PATH", "--node=N", "--line=FORM", "CHAIN.TXT"})
    EXPECT_NE(text.find(option), std::string::npos) << option << "\n" << text;
}

// The passthru socket of a native socket door.
TEST(BbsLaunchLinesTest, Synchronet) {
  const std::string line = ReadmeLaunchLines()["Synchronet"];
  ASSERT_FALSE(line.empty());
  Bbs bbs;
  std::vector<std::unique_ptr<PassthruHost>> hosts;
  std::vector<SocketCaller> callers;
  const char* names[] = {"Mary Lee", "Bob Ray"};
  for (int n = 1; n <= 2; ++n) {
    // The host fills %f, %# and %H itself, as the package does.
    hosts.push_back(std::make_unique<PassthruHost>(bbs.door.path, bbs.NodeDir(kNodeDirs[n - 1]), n, names[n - 1],
                                                   Filled(line, {})));
    ASSERT_GT(hosts.back()->port(), 0);
    callers.push_back(SocketCaller::Connect(hosts.back()->port(), /*telnet=*/true));
  }
  for (int n = 1; n <= 2; ++n) ASSERT_TRUE(callers[n - 1].ReadUntil(kPressReturn, 10000)) << n;
  EXPECT_TRUE(Visit(callers[0], "Mary"));
  EXPECT_TRUE(Visit(callers[1], "Bob"));
  for (auto& host : hosts) EXPECT_EQ(host->Wait(), 0);
  const std::string log = bbs.Log();
  EXPECT_NE(log.find(" node 1 Mary Lee enter DOOR32.SYS line fd:"), std::string::npos) << log;
  EXPECT_NE(log.find(" node 2 Bob Ray enter DOOR32.SYS line fd:"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(bbs.door.File("ERRORS.DOR")));
}

// The door connects to the port the package listens on for it.
TEST(BbsLaunchLinesTest, Enigma) {
  const std::string line = ReadmeLaunchLines()["ENiGMA½"];
  ASSERT_FALSE(line.empty());
  Bbs bbs;
  Listener listeners[2];
  std::vector<pid_t> doors;
  std::vector<SocketCaller> callers;
  for (int n = 1; n <= 2; ++n) {
    const std::string drop = bbs.NodeDir(kNodeDirs[n - 1]) + "/door.sys";
    WriteFile(drop, WithLine(Fixture("DOOR.SYS"), 10, n == 1 ? "JOHN SMITH" : "ANN LOWE", "\r\n"));
    doors.push_back(Spawn({.argv = Filled(line, {{"{dropFilePath}", drop},
                                                 {"{node}", std::to_string(n)},
                                                 {"{srvPort}", std::to_string(listeners[n - 1].port)}}),
                           .workDir = bbs.door.path,
                           .env = {{"FREQHAVEN_COM1", ""}},
                           .errFile = bbs.root.path + "/stderr" + std::to_string(n)}));
    const int fd = listeners[n - 1].Accept(10000);
    ASSERT_GE(fd, 0) << ReadFile(bbs.root.path + "/stderr" + std::to_string(n));
    callers.emplace_back(fd, /*telnet=*/false);
  }
  for (int n = 1; n <= 2; ++n) ASSERT_TRUE(callers[n - 1].ReadUntil(kPressReturn, 10000)) << n;
  EXPECT_TRUE(Visit(callers[1], "Ann"));
  EXPECT_TRUE(Visit(callers[0], "John"));
  for (pid_t door : doors) EXPECT_EQ(WaitGuarded(door), 0);
  const std::string log = bbs.Log();
  EXPECT_NE(log.find(" node 1 John Smith enter DOOR.SYS line tcp:127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find(" node 2 Ann Lowe enter DOOR.SYS line tcp:127.0.0.1:"), std::string::npos) << log;
}

// The door on standard input and output, a pseudo-terminal the package
// drives; `dropName` in the node's directory, from `bytes`.
void RunStdioPackage(const std::string& package, const std::string& dropName, const std::string bytes[2],
                     const char* firsts[2], const char* kind, const std::string& nodeDirTemplate) {
  const std::string line = ReadmeLaunchLines()[package];
  ASSERT_FALSE(line.empty());
  Bbs bbs;
  std::vector<std::unique_ptr<PtyProgram>> doors;
  for (int n = 1; n <= 2; ++n) {
    std::string under = nodeDirTemplate;
    under.replace(under.find('#'), 1, std::to_string(n));
    const std::string dir = bbs.NodeDir(under);
    WriteFile(dir + "/" + dropName, bytes[n - 1]);
    std::vector<std::string> argv = Filled(line, {{"/mystic/", bbs.root.path + "/My BBS/c/"},
                                                  {"%C", dir + "/" + dropName},
                                                  {"%N", std::to_string(n)}});
    doors.push_back(std::make_unique<PtyProgram>(PtyOptions{.path = argv[0],
                                                            .args = std::vector<std::string>(argv.begin() + 1, argv.end()),
                                                            .env = {{"FREQHAVEN_COM1", ""}},
                                                            .workDir = bbs.door.path}));
  }
  for (auto& door : doors) ASSERT_TRUE(door->ReadUntil(kPressReturn, 10000));
  for (int n = 2; n >= 1; --n) {
    EXPECT_TRUE(Visit(*doors[n - 1], firsts[n - 1]));
    const ExitStatus st = doors[n - 1]->WaitExit(10000);
    EXPECT_TRUE(st.exited && st.code == 0) << n << ": " << st.code;
  }
  const std::string log = bbs.Log();
  for (int n = 1; n <= 2; ++n)
    EXPECT_NE(log.find(" node " + std::to_string(n) + " " + firsts[n - 1]), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
  EXPECT_NE(log.find(std::string(" enter ") + kind + " line stdio "), std::string::npos) << log;
}

TEST(BbsLaunchLinesTest, Mystic) {
  // The handle on line 2 is not the door's: --line wins over DOOR32.SYS.
  const std::string bytes[2] = {Fixture("door32.sys"), WithLine(Fixture("door32.sys"), 6, "pat kim")};
  const char* firsts[2] = {"Mary", "Pat"};
  RunStdioPackage("Mystic", "door32.sys", bytes, firsts, "DOOR32.SYS", "My BBS/c/temp#");
}

TEST(BbsLaunchLinesTest, Wwiv) {
  const std::string bytes[2] = {Fixture("CHAIN.TXT"), WithLine(Fixture("CHAIN.TXT"), 3, "Lee Park")};
  const char* firsts[2] = {"Robert", "Lee"};
  RunStdioPackage("WWIV", "chain.txt", bytes, firsts, "CHAIN.TXT", "Temp Nodes/c/node #");
}

// A path holding /c, blanks and small letters reaches the door unchanged,
// with the speed switch after it still locking the speed.
TEST(BbsLaunchLinesTest, PathsKeepTheirCaseAndTheSpeedSwitchStillWorks) {
  Bbs bbs;
  const std::string dir = bbs.NodeDir("Temp Nodes/c=2400/node 1");
  WriteFile(dir + "/Chain.Txt", Fixture("CHAIN.TXT"));
  struct Case {
    std::vector<std::string> args;
    const char* speed;
  } cases[] = {
      {{"-D", dir + "/Chain.Txt", "--line=stdio", "/C=9600"}, "speed 9600"},
      {{"--dropfile=" + dir + "/Chain.Txt", "--line=stdio", "3"}, "speed 38400"},
  };
  for (const Case& c : cases) {
    PtyProgram door({.path = BuildDir() + "/door/freqhaven", .args = c.args, .env = {{"FREQHAVEN_COM1", ""}},
                     .workDir = bbs.door.path});
    EXPECT_TRUE(Visit(door, "Robert")) << c.args.back();
    EXPECT_EQ(door.WaitExit(10000).code, 0);
  }
  const std::string log = bbs.Log();
  EXPECT_NE(log.find("node 1 Robert Smith enter CHAIN.TXT line stdio speed 9600 colour on\n"), std::string::npos) << log;
  EXPECT_NE(log.find("node 3 Robert Smith enter CHAIN.TXT line stdio speed 38400 colour on\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace freqhaven::testing
