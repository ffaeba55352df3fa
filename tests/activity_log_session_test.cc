// The activity log through the real door: every event of a sysop's day
// once, a caller's escape sequence kept out of it, a log the door may
// not write leaving the session whole, and its copy in the journal.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

const std::string kDatabase = RecordLine("146.52", "CALLING") + RecordLine("162.55", "WEATHER");

void WriteCaller(const NodeDirectory& node, const std::string& first, const std::string& last) {
  WriteFile(node.File("DORINFO1.DEF"), "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\n" + first +
                                           "\r\n" + last + "\r\nSPRINGFIELD\r\n1\r\n30\r\n45\r\n");
}

// The events of the log, in order, as "name: event details".
std::vector<std::string> Events(const std::string& log) {
  static const std::regex line(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) node 1 (.+?) ([a-z-]+)( .*)?)");
  std::vector<std::string> events;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without its end";
      break;
    }
    std::smatch m;
    const std::string text = log.substr(at, end - at);
    if (!std::regex_match(text, m, line)) {
      ADD_FAILURE() << text;
      continue;
    }
    events.push_back(m[7].str() + ": " + m[8].str() + m[9].str());
  }
  return events;
}

// Five sessions on one node, one way to end each, and every event in
// them once: entering, a listing, an addition, a download, the sysop's
// chat, time change and hang-up, the time limit, the idle end, a caller
// who hangs up, an error, and each leaving.
TEST(ActivityLogSessionTest, EveryEventOnceThroughTheRealDoor) {
  NodeDirectory node(kDatabase);
  {
    PtyProgram door(DoorOptions(node, {.env = {{"FREQHAVEN_DSZ_IDLE_SECONDS", "1"}}}));
    ASSERT_TRUE(door.ReadUntil(kPressReturn));
    ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
    ASSERT_TRUE(Answer(door, "1\r", "View Menu"));
    ASSERT_TRUE(Answer(door, "2\r", kPressReturn));
    ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
    ASSERT_TRUE(Answer(door, "Q\r", "Enter Choice:  "));
    ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
    ASSERT_TRUE(Answer(door, "462.5625\r", "Description: "));
    ASSERT_TRUE(Answer(door, "FRS 1\r", "Enter Choice:  "));
    door.WriteTerminal("\x1b[21~");  // F10
    ASSERT_TRUE(door.ReadUntil("Yo!  This is Pat,\r\n"));
    door.WriteTerminal("\x1b");
    ASSERT_TRUE(door.ReadUntil("Chat mode terminated"));
    ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("Chat mode terminated")));
    ASSERT_TRUE(Answer(door, "3\r", "(Z)modem: "));
    // Nobody receives: the driver gives up after a second.
    ASSERT_TRUE(Answer(door, "X\r", " - Xmodem chosen - "));
    ASSERT_TRUE(door.ReadUntil(kPressReturn, 20000, door.output().rfind("Xmodem chosen")));
    // Why, on the sysop's screen above the pause, once dsz's own lines are gone.
    ASSERT_TRUE(door.ReadTerminalUntil("dsz gave up (status 3): the receiver never answered"));
    ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
    door.WriteTerminal("\x1b[18~");  // F7: no minutes left
    ASSERT_TRUE(door.ReadTerminalUntil("Minutes till user forced off?"));
    door.WriteTerminal("0\r");
    EXPECT_EQ(door.WaitExit(10000).code, 5);
  }
  {
    PtyProgram door(DoorOptions(node));
    ASSERT_TRUE(door.ReadUntil(kPressReturn));
    door.WriteTerminal("\x1b[19~");  // F8
    EXPECT_EQ(door.WaitExit(5000).code, 7);
  }
  {
    PtyProgram door(DoorOptions(node, {.env = {{"FREQHAVEN_IDLE_MINUTES", "0.05"}}}));
    EXPECT_EQ(door.WaitExit(15000).code, 6);
  }
  WriteCaller(node, "EVIL\x1b[2J", "HACKER");
  {
    PtyProgram door(DoorOptions(node));
    ASSERT_TRUE(door.ReadUntil(kPressReturn));
    door.HangUp();
    EXPECT_EQ(door.WaitExit(5000).code, 3);
  }
  WriteCaller(node, "JOHN", "SMITH");
  {
    PtyProgram door(DoorOptions(node));
    ASSERT_TRUE(door.ReadUntil(kPressReturn));
    // The database cannot be appended to any more: an error the trap logs.
    std::filesystem::remove(node.File("FREQHAVEN.DAT"));
    std::filesystem::create_directory(node.File("FREQHAVEN.DAT"));
    ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
    ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
    ASSERT_TRUE(Answer(door, "146.52\r", "Description: "));
    ASSERT_TRUE(Answer(door, "FIRE\r", kPressReturn));
    ASSERT_TRUE(Answer(door, "\r", "Returning to:"));
    EXPECT_EQ(door.WaitExit(5000).code, 2);
  }

  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  const std::vector<std::string> events = Events(log);
  std::vector<std::string> expected = {
      "John Smith: enter DORINFOx.DEF line " + std::string("/dev/pts/"),  // a prefix: the pty's number varies
      "John Smith: list 100-200 MHz",
      "John Smith: add \"462.5625\" \"FRS 1\"",
      "John Smith: chat",
      "John Smith: download Xmodem FREQHAVEN.DAT ",
      "John Smith: time 0 minutes",
      "John Smith: time-limit",
      "John Smith: leave status 5 (the time limit)",
      "John Smith: enter DORINFOx.DEF line ",
      "John Smith: hang-up",
      "John Smith: leave status 7 (the sysop hung up)",
      "John Smith: enter DORINFOx.DEF line ",
      "John Smith: idle",
      "John Smith: leave status 6 (idle)",
      "Evil^[[2J Hacker: enter DORINFOx.DEF line ",
      "Evil^[[2J Hacker: carrier-lost",
      "Evil^[[2J Hacker: leave status 3 (carrier lost)",
      "John Smith: enter DORINFOx.DEF line ",
      "John Smith: error 70 at 400",
      "John Smith: leave status 2 (an error was logged)",
  };
  ASSERT_EQ(events.size(), expected.size()) << log;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i].rfind(expected[i], 0), 0u) << events[i];
  EXPECT_NE(events[0].find(" speed 38400 colour on"), std::string::npos) << events[0];
  EXPECT_NE(events[4].find(" bytes dsz status "), std::string::npos) << events[4];
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// A log the door may not write: noted once in ERRORS.DOR, and the session
// (an addition included) goes on to its normal end.
TEST(ActivityLogSessionTest, AReadOnlyLogLeavesTheSessionWhole) {
  NodeDirectory node(kDatabase);
  for (const char* name : {"freqhaven.cfg", "DORINFO1.DEF", "FREQHAVEN.DAT"}) chmod(node.File(name).c_str(), 0666);
  chmod(node.path.c_str(), 0777);
  WriteFile(node.File("FREQHAVEN.LOG"), "old line\n");
  chmod(node.File("FREQHAVEN.LOG").c_str(), 0444);
  PtyOptions options = DoorOptions(node);
  options.line = PtyOptions::LineKind::kSocket;
  options.stderrFile.clear();
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", options.path};
  options.path = "/usr/bin/setpriv";
  PtyProgram door(options);
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  ASSERT_TRUE(Answer(door, "146.52\r", "Description: "));
  ASSERT_TRUE(Answer(door, "FIRE\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:"));
  const ExitStatus st = door.WaitExit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
  EXPECT_EQ(node.Database(), kDatabase + RecordLine("146.52", "FIRE"));
  EXPECT_EQ(ReadFile(node.File("FREQHAVEN.LOG")), "old line\n");
  const std::regex entry("Error > 70 File >Freqhaven 1\\.00 Date >\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
                         "At line # 400\r\nError in : FREQHAVEN.LOG\r\n");
  const std::string errors = ReadFile(node.File("ERRORS.DOR"));
  EXPECT_TRUE(std::regex_match(errors, entry)) << errors;
}

// Under systemd standard error is a stream socket to journald, which
// JOURNAL_STREAM names: each event also goes there, in UTF-8, behind its
// priority; anywhere else only when the sysop says so.
TEST(ActivityLogSessionTest, EachEventAlsoGoesToTheJournalWithItsPriority) {
  const std::string journal =
      "<5>node 1 Jos\xc3\x89 Smith enter DORINFOx.DEF line stdio speed 38400 colour on\n"
      "<6>node 1 Jos\xc3\x89 Smith carrier-lost\n"
      "<5>node 1 Jos\xc3\x89 Smith leave status 3 (carrier lost)\n";
  struct Case {
    const char* name;
    bool streamIsStderr;
    const char* setting;
    const char* log;
    std::string expected;
  } cases[] = {
      {"the journal's stream", true, "", "", journal},
      {"auto, the journal's stream", true, "AUTO", "", journal},
      {"the journal's stream, the file off", true, "", "off", journal},
      {"the journal's stream, the copy off", true, "off", "", ""},
      {"another stream", false, "", "", ""},
      {"another stream, the copy on", false, "on", "", journal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDirectory node(kDatabase);
    WriteCaller(node, "JOS\x90", "SMITH");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    struct stat st;
    ASSERT_EQ(fstat(pair[0], &st), 0);
    const std::string stream = c.streamIsStderr ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) : "1:2";
    const pid_t door = Spawn({.argv = {BuildDir() + "/door/freqhaven"},
                              .workDir = node.path,
                              .env = {{"FREQHAVEN_COM1", "stdio"},
                                      {"JOURNAL_STREAM", stream},
                                      {"FREQHAVEN_LOG_JOURNAL", c.setting},
                                      {"FREQHAVEN_LOG", c.log}},
                              .err = pair[0]});
    close(pair[0]);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(pair[1], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
    close(pair[1]);
    const int status = WaitGuarded(door);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(received, c.expected);
    EXPECT_EQ(std::filesystem::exists(node.File("FREQHAVEN.LOG")), std::string(c.log) != "off");
  }
}

}  // namespace
}  // namespace freqhaven::testing
