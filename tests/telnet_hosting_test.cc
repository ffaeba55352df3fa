// The door behind Debian's telnet host and client, as a sysop sets it up
// without a BBS: telnetd runs a node script with the caller on a
// pseudo-terminal (the door's standard input and output), and the caller
// uses Debian's telnet in its default mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"
#include "tests/support/one_call_server.h"
#include "tests/support/pty_program.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

// The erase key the caller's terminal sends (DEL, as xterm and tmux do).
constexpr char kEraseKey = 127;

std::string Fixture(const std::string& name) { return ReadFile(SourceDir() + "/door/startup/testdata/" + name); }

// The screen the caller has now: everything since the last clear.
CallerScreen LastScreen(const std::string& out) {
  const size_t clear = out.rfind("\x1b[2J");
  return RenderCallerScreen(clear == std::string::npos ? out : out.substr(clear + 4));
}

// A node directory for the drop file `dropName`, and the script a host
// runs for each caller: `settings` are shell assignments for the door.
struct TelnetNode : NodeDirectory {
  TelnetNode(const std::string& keyword, const std::string& dropName, const std::string& dropBytes,
             const std::string& settings)
      : NodeDirectory(RecordLine("146.5200", "Calling") + RecordLine("462.5625", "FRS 1"),
                      {.configured = false, .remoteCaller = false}) {
    WriteFile(File("freqhaven.cfg"), "Ann\nJones\n" + keyword + "\nThe Haven\n" + dropName + "\nCOM1\n0\n555-0100\n");
    WriteFile(File(dropName), dropBytes);
    // telnetd drops the last screen when the script ends the moment the
    // door has given the pty its settings back: the script waits a little.
    WriteFile(File("node.sh"), "#!/bin/sh\ncd '" + path + "' || exit 1\nenv " + settings + " '" + BuildDir() +
                                   "/door/freqhaven' 2>>'" + path + "/stderr.txt'\nsleep 1\n");
    chmod(File("node.sh").c_str(), 0755);
  }
};

// Debian's telnet to the local port, on a terminal of its own.
PtyProgram TelnetClient(int port) {
  return PtyProgram({.path = "/usr/bin/telnet", .args = {"127.0.0.1", std::to_string(port)}});
}

// Title screen, main menu, a choice corrected with the erase key, the
// thanks screen and back to the host; the client ends with the call.
void WholeSession(PtyProgram& caller, const std::string& first) {
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(LastScreen(caller.output()).Row(20), std::string(36, ' ') + "555-0100");
  size_t from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, from));
  EXPECT_EQ(LastScreen(caller.output()).Row(2), "                            Frequencies online:  2");
  from = caller.output().size();
  caller.Write("9");
  ASSERT_TRUE(caller.ReadUntil("9", 5000, from));
  from = caller.output().size();
  caller.Write(std::string(1, kEraseKey));
  ASSERT_TRUE(caller.ReadUntil("\b \b", 5000, from));
  from = caller.output().size();
  caller.Write("5");
  ASSERT_TRUE(caller.ReadUntil("5", 5000, from));
  from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Thanks " + first + " for using Freqhaven v1.00", 5000, from));
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 5000, from));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Returning to:   The Haven", 5000, from));
  ASSERT_TRUE(caller.ReadUntil("Connection closed by foreign host.", 10000, from));
  const ExitStatus st = caller.WaitExit(10000);
  EXPECT_TRUE(st.exited) << "telnet did not end with the call";
}

// telnetd speaks telnet for the door and hands it a pseudo-terminal: the
// stdio line, named by the variable or by DOOR32.SYS comm type 0.
TEST(TelnetHostingTest, TelnetdRunsTheDoorFromANodeScript) {
  std::string door32 = Fixture("door32.sys");
  door32.replace(0, door32.find('\n', 2), "0\n-1");
  std::string doorSys;
  for (char c : Fixture("DOOR.SYS"))
    if (c != '\r') doorSys += c;
  struct Case {
    const char* keyword;
    const char* dropName;
    std::string bytes;
    const char* settings;
    const char* first;
  } cases[] = {
      {"DOORSYS", "door.sys", doorSys, "FREQHAVEN_COM1=stdio", "John"},
      {"DOOR32", "door32.sys", door32, "-u FREQHAVEN_COM1", "Mary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    TelnetNode node(c.keyword, c.dropName, c.bytes, c.settings);
    OneCallServer host({.argv = {"/usr/sbin/telnetd", "-h", "-E", node.File("node.sh")}});
    PtyProgram caller = TelnetClient(host.port());
    WholeSession(caller, c.first);
    EXPECT_EQ(host.WaitExit(), 0);
    EXPECT_EQ(ReadFile(node.File("stderr.txt")), "");
  }
}

// A BBS that leaves the door its caller's telnet socket (DOOR32.SYS comm
// type 2, handle 5): the door speaks telnet itself, and Debian's telnet in
// its default mode goes to character mode on the door's offer.
TEST(TelnetHostingTest, TheDoorSpeaksTelnetOnTheSocketDoor32SysNames) {
  TelnetNode node("DOOR32", "door32.sys", Fixture("door32.sys"), "");
  OneCallServer bbs({.argv = {BuildDir() + "/door/freqhaven"},
                     .socketFd = 5,
                     .env = {{"FREQHAVEN_COM1", ""}},
                     .workDir = node.path,
                     .stderrFile = node.File("stderr.txt")});
  PtyProgram caller = TelnetClient(bbs.port());
  WholeSession(caller, "Mary");
  EXPECT_EQ(bbs.WaitExit(), 0);
  EXPECT_EQ(ReadFile(node.File("stderr.txt")), "");
  // No telnet command reached the caller's screen as text.
  EXPECT_EQ(caller.output().find('\xff'), std::string::npos);
}

}  // namespace
}  // namespace freqhaven::testing
