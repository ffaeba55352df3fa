// The door started the way a BBS starts it: a drop file of each format,
// the caller on one pseudo-terminal and the sysop's terminal on another.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"
#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

std::string Fixture(const std::string& name) { return ReadFile(SourceDir() + "/door/startup/testdata/" + name); }

// A node with a database of two records and neither a configuration nor a
// drop file yet.
struct BareNode : NodeDirectory {
  BareNode()
      : NodeDirectory("\"146.5200\",\"Calling\"\r\n\"462.5625\",\"FRS 1\"\r\n",
                      {.configured = false, .remoteCaller = false}) {}
  void Config(const std::string& keyword, const std::string& dropFile, const std::string& port = "COM1") {
    Configure({.sysopFirstName = "Ann",
               .sysopLastName = "Jones",
               .bbsType = keyword,
               .bbsName = "The Haven",
               .dropFile = dropFile,
               .port = port});
  }
};

PtyProgram StartDoor(const NodeDirectory& node, std::vector<std::string> args = {}) {
  return PtyProgram(DoorOptions(node, {.args = std::move(args)}));
}

const char kPressReturn[] = "H i t   R e t u r n";

// Through the title screen and the main menu to the BBS again. Each answer
// is typed once its prompt is there (a prompt discards what came before).
void CallAndLeave(PtyProgram& door, const std::string& first) {
  ASSERT_TRUE(door.ReadUntil("555-0100"));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil("Frequencies online:  2"));
  ASSERT_TRUE(door.ReadUntil("Enter Choice:"));
  // Keys reach the door one at a time, as from a caller's keyboard: a unit
  // holding text and Enter together would not end the line.
  size_t echo = door.output().size();
  door.Write("5");
  ASSERT_TRUE(door.ReadUntil("5", 5000, echo));
  size_t thanks = door.output().size();
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil("Thanks " + first + " for using Freqhaven v1.00", 5000, thanks));
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 5000, thanks));
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil("Returning to:   The Haven"));
  ExitStatus st = door.WaitExit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
}

TEST(StartupDoorTest, EachDropFileFormatReachesTheTitleScreen) {
  std::string pcb14 = Fixture("PCBOARD14.SYS");
  pcb14.replace(18, 5, "2400 ");  // a remote caller
  std::vector<std::string> callinfo;
  {
    std::string text = Fixture("CALLINFO.BBS");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      callinfo.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    callinfo[0] = "JOHN SMITH";
  }
  std::string callinfoText;
  for (const std::string& l : callinfo) callinfoText += l + "\n";  // as a Linux BBS writes it
  // DOOR.SYS in its 31-line form and 21 blank lines, for a remote caller.
  std::string doorSys31 = Fixture("door31.sys") + std::string(21, '\n');
  doorSys31.replace(0, doorSys31.find('\n'), "COM1:");
  doorSys31.replace(doorSys31.find("SYSOP\n"), 5, "joe q public");
  // FREQHAVEN_COM1 is set: it wins over the socket DOOR32.SYS names.
  std::string door32 = Fixture("door32.sys");

  struct Case {
    const char* keyword;
    const char* cfgPath;   // as the sysop wrote it
    const char* diskName;  // as it is on disk
    std::string bytes;
    std::vector<std::string> args;
    const char* first;
    const char* last;
    const char* node;
    bool colour = false;
  } cases[] = {
      {"PCB14", "pcboard.sys", "PCBOARD.SYS", pcb14, {}, "John", "Smith", "Node:  1"},
      {"PCB12", "node1/PCBOARD.SYS", "node1/pcboard.sys", Fixture("PCBOARD12.SYS"), {"1"}, "Mary", "Ann Lee",
       "Node:  1"},
      {"WILDCAT", "callinfo.bbs", "callinfo.bbs", callinfoText, {"2", "/C=38400"}, "John", "Smith", "Node:  2"},
      {"QBBS", "DORINFO1.DEF", "dorinfo1.def", Fixture("DORINFO1.DEF"), {}, "Mary", "Ann O'Neil", "Node:  1"},
      {"RBBS", "MESSAGES", "MESSAGES", Fixture("MESSAGES"), {"2"}, "Alice", "Green", "Node:  2"},
      {"DOORSYS", "DOOR.SYS", "door.sys", Fixture("DOOR.SYS"), {}, "John", "Smith", "Node:  2", true},
      {"DOORSYS", "door.sys", "door.sys", doorSys31, {"6"}, "Joe", "Q Public", "Node:  6", false},
      {"DOOR32", "DOOR32.SYS", "door32.sys", door32, {}, "Mary", "Ann Lee", "Node:  3", true},
      {"CHAIN", "CHAIN.TXT", "chain.txt", Fixture("CHAIN.TXT"), {"4"}, "Robert", "Smith", "Node:  4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    BareNode node;
    std::filesystem::create_directories(node.path + "/node1");
    WriteFile(node.path + "/" + c.diskName, c.bytes);
    node.Config(c.keyword, c.cfgPath[0] == 'n' ? node.path + "/" + c.cfgPath : c.cfgPath);
    PtyProgram door = StartDoor(node, c.args);
    CallAndLeave(door, c.first);
    EXPECT_EQ(ReadFile(node.path + "/stderr.txt"), "");
    // The sysop's status line names the caller and the node.
    EXPECT_NE(door.terminalOutput().find(std::string(c.first) + " " + c.last), std::string::npos);
    EXPECT_NE(door.terminalOutput().find(c.node), std::string::npos);
    EXPECT_NE(door.terminalOutput().find("Freqhaven 1.00"), std::string::npos);
    EXPECT_EQ(ReadFile(node.path + "/" + c.diskName), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(node.path + "/ERRORS.DOR"));
    if (std::string(c.keyword).rfind("DOOR", 0) == 0 || std::string(c.keyword) == "CHAIN") {
      EXPECT_TRUE(c.colour ? HoldsText(door.output(), "\x1b[0m\x1b[3") : LacksText(door.output(), "\x1b[0m\x1b[3"));
    }
  }
}

// DOOR32.SYS names the caller's line when FREQHAVEN_COM1 is not set: the
// door's own standard input and output (a pseudo-terminal the BBS drives),
// or a descriptor it inherits.
TEST(StartupDoorTest, Door32SysNamesTheCallersLine) {
  struct Case {
    const char* commType;
    const char* handle;
    PtyOptions::LineKind line;
  } cases[] = {
      {"0", "-1", PtyOptions::LineKind::kStdio},
      {"2", "0", PtyOptions::LineKind::kStdio},  // handle 0: the pty on stdin
      {"1", "5", PtyOptions::LineKind::kSocket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + "/" + c.handle);
    BareNode node;
    std::string door32 = Fixture("door32.sys");
    door32.replace(0, door32.find('\n', 2), std::string(c.commType) + "\n" + c.handle);
    WriteFile(node.path + "/door32.sys", door32);
    node.Config("DOOR32", "door32.sys");
    PtyProgram door({.path = BuildDir() + "/door/freqhaven",
                     .env = {{"FREQHAVEN_COM1", ""}},
                     .workDir = node.path,
                     .line = c.line,
                     .lineFd = 5,
                     .stderrFile = node.path + "/stderr.txt"});
    CallAndLeave(door, "Mary");
    EXPECT_EQ(ReadFile(node.path + "/stderr.txt"), "");
    if (c.line == PtyOptions::LineKind::kStdio) {
      // The caller's terminal is the door's own: no sysop's screen on it.
      EXPECT_TRUE(LacksText(door.output(), "\x1b[?1049h"));
      EXPECT_TRUE(LacksText(door.output(), "Node:"));
    } else {
      // The sysop's status line names the caller and the drop file's node.
      EXPECT_NE(door.terminalOutput().find("Mary Ann Lee"), std::string::npos);
      EXPECT_NE(door.terminalOutput().find("Node:  3"), std::string::npos);
    }
  }
}

TEST(StartupDoorTest, FailuresEndWithTheirStatusAndNothingToTheCaller) {
  struct Case {
    const char* name;
    bool database, config;
    std::string dropBytes;
    int status;
    const char* report;
  } cases[] = {
      {"no database", false, true, Fixture("PCBOARD12.SYS"), 1, "File not found error: FREQHAVEN.DAT"},
      {"no configuration", true, false, Fixture("PCBOARD12.SYS"), 1, "ERROR WITH DOOR's DEF FILE"},
      {"no drop file", true, true, "", 1, "File not found error"},
      {"short drop file", true, true, std::string(100, ' '), 1, "ERROR WITH PCBoard.SYS FILE: PCBOARD.SYS"},
      {"name without a blank", true, true, std::string(128, 'X'), 1, "ERROR WITH RBBS's MESSAGE FILE PCBOARD.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareNode node;
    if (!c.database) std::filesystem::remove(node.path + "/FREQHAVEN.DAT");
    if (c.config) node.Config("PCB12", "PCBOARD.SYS");
    if (!c.dropBytes.empty()) WriteFile(node.path + "/PCBOARD.SYS", c.dropBytes);
    PtyProgram door = StartDoor(node);
    ASSERT_TRUE(door.ReadTerminalUntil(c.report));
    ExitStatus st = door.WaitExit();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, c.status);
    EXPECT_EQ(door.output(), "");
    EXPECT_FALSE(std::filesystem::exists(node.path + "/ERRORS.DOR"));
  }
}

TEST(StartupDoorTest, ALoggedErrorLeavesThroughTheGoodbyeScreen) {
  BareNode node;
  node.Config("PCB12", "PCBOARD.SYS");
  WriteFile(node.path + "/PCBOARD.SYS", Fixture("PCBOARD12.SYS"));
  // The serial port cannot be had: a logged error at the configuration stage.
  PtyProgram door({.path = BuildDir() + "/door/freqhaven",
                   .env = {{"FREQHAVEN_COM1", node.path + "/no-such-line"}},
                   .workDir = node.path,
                   .stderrFile = node.path + "/stderr.txt"});
  // The line was never opened: the leaving screens are the sysop's alone.
  ASSERT_TRUE(door.ReadTerminalUntil(kPressReturn));
  door.WriteTerminal("\r");
  ExitStatus st = door.WaitExit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 2);
  // The sysop's screen is drawn as changes to the last frame: read it as
  // a terminal shows it.
  // A failure shows the whole screen.
  EXPECT_TRUE(HoldsText(RenderSysopScreen(door.terminalOutput()).Text(), "Returning to:   The Haven", 2100));
  std::string log = ReadFile(node.path + "/ERRORS.DOR");
  EXPECT_EQ(log.rfind("Error > 68 File >Freqhaven 1.00 Date >", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nAt line # 1001\r\nError in : \r\n"), std::string::npos) << log;
}

// A node that cannot open its port and has no sysop's terminal: nobody can
// answer the leaving pause, so the door must not wait for one.
TEST(StartupDoorTest, NobodyToAnswerEndsInsteadOfHangingTheNode) {
  BareNode node;
  node.Config("PCB12", "PCBOARD.SYS");
  WriteFile(node.path + "/PCBOARD.SYS", Fixture("PCBOARD12.SYS"));
  const pid_t pid = Spawn({.argv = {BuildDir() + "/door/freqhaven"},
                           .workDir = node.path,
                           .env = {{"FREQHAVEN_COM1", node.path + "/no-such-line"}},
                           .outFile = node.path + "/stdout.txt",
                           .errFile = node.path + "/stdout.txt",
                           .newSession = true});
  const int status = WaitGuarded(pid, 5000);
  ASSERT_NE(status, -1) << "the door waited for an Enter nobody could press";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::string log = ReadFile(node.path + "/ERRORS.DOR");
  EXPECT_EQ(log.rfind("Error > 68 File >Freqhaven 1.00 Date >", 0), 0u) << log;
}

}  // namespace
}  // namespace freqhaven::testing
