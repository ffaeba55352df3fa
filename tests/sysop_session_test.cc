// The caller's time, the idle watch and the sysop's keys on the real door:
// the caller's line on one pseudo-terminal, the sysop's terminal on
// another, short minutes so each end comes within seconds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"

namespace freqhaven::testing {
namespace {

const std::string kDatabase = RecordLine("146.52", "CALLING") + RecordLine("162.55", "WEATHER");

// The node's DORINFO1.DEF with `minutes` in its time-left line.
void SetMinutesLeft(const NodeDirectory& node, const std::string& minutes) {
  WriteFile(node.File("DORINFO1.DEF"),
            "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
            "SPRINGFIELD\r\n1\r\n30\r\n" + minutes + "\r\n");
}

TEST(SysopSessionTest, TheTimeLimitWarnsThenShowsTheCallerOutByItself) {
  NodeDirectory node(kDatabase);
  SetMinutesLeft(node, "0.05");  // three seconds
  PtyProgram door(DoorOptions(node, {.env = {{"FREQHAVEN_TIME_LIMIT", "on"}}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  const ExitStatus st = door.WaitExit(15000);  // a guard, not a measure
  ASSERT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 5);
  const std::string& out = door.output();
  const size_t warning = out.find("** YOU HAVE 0 MINUTES REMAINING!! **\r\n\a");
  const size_t exceeded = out.find("TIME LIMIT EXCEEDED!");
  ASSERT_TRUE(HoldsText(out, "** YOU HAVE 0 MINUTES REMAINING!! **\r\n\a"));
  ASSERT_TRUE(HoldsText(out, "TIME LIMIT EXCEEDED!"));
  EXPECT_LT(warning, exceeded);
  EXPECT_NE(out.find("Returning to:   The Scanner Shack", exceeded), std::string::npos);
  EXPECT_EQ(out.find(kPressReturn, exceeded), std::string::npos);
}

TEST(SysopSessionTest, AnIdleCallerIsWarnedThenShownOut) {
  NodeDirectory node(kDatabase);
  PtyProgram door(DoorOptions(node, {.env = {{"FREQHAVEN_IDLE_MINUTES", "0.05"}}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  const ExitStatus st = door.WaitExit(15000);
  ASSERT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 6);
  const std::string& out = door.output();
  const size_t warning = out.find("** ARE YOU STILL THERE? PRESS A KEY OR YOU WILL BE SENT BACK TO THE BBS **\r\n\a");
  const size_t end = out.find("NO KEY PRESSED - RETURNING YOU TO THE BBS");
  ASSERT_TRUE(HoldsText(out, "** ARE YOU STILL THERE? PRESS A KEY OR YOU WILL BE SENT BACK TO THE BBS **\r\n\a"));
  ASSERT_TRUE(HoldsText(out, "NO KEY PRESSED - RETURNING YOU TO THE BBS"));
  EXPECT_LT(warning, end);
  // The pause came back under the warning.
  EXPECT_NE(out.find(kPressReturn, warning), std::string::npos);
  EXPECT_NE(out.find("Returning to:   The Scanner Shack", end), std::string::npos);
  EXPECT_EQ(out.find("Thanks"), std::string::npos);
}

TEST(SysopSessionTest, F8HangsUpOnTheCallerAtOnce) {
  NodeDirectory node(kDatabase);
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  const size_t before = door.output().size();
  door.WriteTerminal("\x1b[19~");
  const ExitStatus st = door.WaitExit(5000);
  ASSERT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 7);
  EXPECT_EQ(door.output().size(), before) << "sent after the hang-up: " << door.output().substr(before);
}

TEST(SysopSessionTest, ChatAndATimeChangeReachTheCallerAndTheMenuComesBack) {
  NodeDirectory node(kDatabase);
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "4", "4"));

  door.WriteTerminal("\x1b[21~");  // F10
  ASSERT_TRUE(door.ReadUntil("Yo!  This is Pat,\r\n"));
  ASSERT_TRUE(door.ReadTerminalUntil("SysOp - Hit ESC to exit chat mode"));
  door.Write("hello");
  ASSERT_TRUE(door.ReadTerminalUntil("hello"));
  door.WriteTerminal("hi John\r");
  ASSERT_TRUE(door.ReadUntil("hi John\r\n"));
  door.WriteTerminal("\x1b");
  ASSERT_TRUE(door.ReadUntil("Chat mode terminated"));
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("terminated")));

  door.WriteTerminal("\x1b[18~");  // F7
  // The drop file's minutes, though no limit is enforced: 45 less the
  // time the session has run.
  ASSERT_TRUE(door.ReadTerminalUntil("Minutes till user forced off? [ 4"));
  door.WriteTerminal("7\r");
  ASSERT_TRUE(door.ReadUntil("Please complete what you are doing within that time\r\n"));
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("Please complete")));
  door.Drain(200);
  EXPECT_EQ(door.output().find("Minutes till"), std::string::npos);
  EXPECT_EQ(door.output().find("SysOp - Hit"), std::string::npos);

  // What the caller's terminal shows: the chat, the news, and the prompt
  // again with the 4 typed before F10.
  const std::string screen = RenderCallerScreen(door.output()).Text();
  EXPECT_NE(screen.find("hellohi John"), std::string::npos) << screen;
  EXPECT_NE(screen.find("YOU MUST BE OFF in 7 minutes!"), std::string::npos) << screen;
  const CallerScreen shown = RenderCallerScreen(door.output());
  EXPECT_EQ(shown.Row(shown.cursorRow).substr(shown.Row(shown.cursorRow).find("Enter")), "Enter Choice:  4");

  ASSERT_TRUE(Answer(door, "\r", "straight-forward"));  // the 4 still counts: the help screen
}

// A caller's cursor key in the chat, its Escape parted from the rest as a
// slow link parts it: it shows nothing on either side.
TEST(SysopSessionTest, ACallersCursorKeyShowsNothingInTheChat) {
  NodeDirectory node(kDatabase);
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  door.WriteTerminal("\x1b[21~");  // F10
  ASSERT_TRUE(door.ReadUntil("Yo!  This is Pat,\r\n"));
  const size_t chatAt = door.output().size();
  door.Write("x\x1b");
  door.Drain(300);
  door.Write("[Ay\x1b[1;5D\x1bOPz");
  ASSERT_TRUE(door.ReadUntil("z", 5000, chatAt));
  // The sysop's terminal is drawn in passes.
  std::string sysop;
  for (int i = 0; i < 20 && sysop.find("xyz") == std::string::npos; ++i) {
    door.Drain(100);
    sysop = RenderSysopScreen(door.terminalOutput()).Text();
  }
  EXPECT_EQ(door.output().substr(chatAt), "xyz");
  EXPECT_NE(sysop.find("xyz"), std::string::npos) << sysop;
  for (const std::string& piece : {"[A", "5D", "OP"}) EXPECT_EQ(sysop.find(piece), std::string::npos) << sysop;
  door.WriteTerminal("\x1b");
  ASSERT_TRUE(door.ReadUntil("Chat mode terminated"));
}

}  // namespace
}  // namespace freqhaven::testing
