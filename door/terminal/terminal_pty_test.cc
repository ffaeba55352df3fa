// The caller's terminal over real pseudo-terminals: the harness door with
// its caller's line on one pty and the sysop's terminal on another.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>

#include "tests/support/pty_program.h"

namespace freqhaven {
namespace {

using testing::PtyOptions;
using testing::PtyProgram;

PtyOptions Harness(PtyOptions::LineKind kind, std::vector<std::string> args = {}) {
  PtyOptions o;
  o.path = testing::BuildDir() + "/door/terminal/terminal_harness";
  o.args = std::move(args);
  o.line = kind;
  o.env = {{"FREQHAVEN_COM1", kind == PtyOptions::LineKind::kStdio ? "stdio" : "{LINE}"}};
  return o;
}

// Types `unit` and waits until its echo `echo` came back.
void Type(PtyProgram& p, const std::string& unit, const std::string& echo) {
  size_t from = p.output().size();
  p.Write(unit);
  ASSERT_TRUE(p.ReadUntil(echo, 5000, from)) << p.output();
}

TEST(TerminalPtyTest, TypedBytesComeBackAsEchoAndLine) {
  PtyProgram p(Harness(PtyOptions::LineKind::kStdio));
  ASSERT_TRUE(p.ReadUntil("Name? "));
  Type(p, "3", "3");
  Type(p, "\x7f", "\b \b");  // DEL, today's Backspace key
  Type(p, "4", "4");
  Type(p, "\b", "\b \b");
  Type(p, "ab", "AB");
  // Keys of one read, one at a time: the Enter ends the line, the LF after
  // it is never a key.
  Type(p, "\xe9\r\n", "You typed: [AB\xe9] snoop 0\r\n");
  ASSERT_TRUE(p.ReadUntil("Name? ", 5000, p.output().size() - 6));
  Type(p, "quit", "QUIT");
  p.Write("\r");
  auto st = p.WaitExit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
  // The line went back to the settings it was found with.
  termios t = p.TerminalSettings();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
}

TEST(TerminalPtyTest, HangUpAndSignalsEndWithTheCarrierLossStatus) {
  for (const char* way : {"hangup", "SIGHUP", "SIGTERM"}) {
    SCOPED_TRACE(way);
    PtyProgram p(Harness(PtyOptions::LineKind::kSecondPty, {"snoop"}));
    ASSERT_TRUE(p.ReadUntil("Name? "));
    ASSERT_TRUE(p.ReadTerminalUntil("John Smith"));
    if (std::string(way) == "hangup") p.HangUp();
    else p.Signal(std::string(way) == "SIGHUP" ? SIGHUP : SIGTERM);
    auto st = p.WaitExit(5000);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 3);
    termios t = p.TerminalSettings();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_iflag & ICRNL);
    // The alternate screen was left and the cursor shown again.
    std::string term = p.terminalOutput();
    EXPECT_NE(term.rfind("\x1b[?25h\x1b[?1049l"), std::string::npos);
    if (std::string(way) != "hangup") {
      termios l = p.LineSettings();
      EXPECT_TRUE(l.c_lflag & ICANON);
    }
  }
}

TEST(TerminalPtyTest, F9OnTheSysopTerminalTogglesSnoopAndCallerBytesStayGlyphs) {
  PtyProgram p(Harness(PtyOptions::LineKind::kSecondPty));
  ASSERT_TRUE(p.ReadUntil("Name? "));
  // A cursor key's sequence is dropped whole; byte 155, a C1 CSI to some
  // terminals, is sent back raw to the caller, as typed.
  Type(p, "a\x1b[31m\x9b" "31m", "A\x9b" "31M");
  // On the sysop's terminal it is a glyph, never a sequence.
  ASSERT_TRUE(p.ReadTerminalUntil("A\u00a231M"));
  size_t from = p.terminalOutput().size();
  p.WriteTerminal("\x1b[20~");
  ASSERT_TRUE(p.ReadTerminalUntil("SNOOP ON", 5000, from));
  ASSERT_TRUE(p.ReadTerminalUntil("John Smith", 5000, from));
  Type(p, "b", "B");
  Type(p, "\r", "] snoop -1");
  EXPECT_NE(p.output().find("You typed: [A\x9b" "31MB]"), std::string::npos);
  EXPECT_EQ(p.output().find("SNOOP"), std::string::npos);
  // A lone Escape from the sysop is dropped like any control key.
  p.WriteTerminal("\x1b");
  p.WriteTerminal("quit\r");
  auto st = p.WaitExit();
  EXPECT_EQ(st.code, 0);
  EXPECT_NE(p.output().find("You typed: [QUIT] snoop -1"), std::string::npos);
}

// A sysop's terminal that stops taking output (XOFF on a console, an
// emulator or a link that stopped reading) never holds the caller: the
// caller's session goes on, SIGTERM still ends the door at once, and a
// terminal that takes output again is given the whole screen afresh.
TEST(TerminalPtyTest, AStuckSysopTerminalHoldsNobody) {
  for (const bool resumes : {true, false}) {
    SCOPED_TRACE(resumes ? "the terminal resumes" : "the terminal stays stuck");
    PtyProgram p(Harness(PtyOptions::LineKind::kSecondPty, {"snoop"}));
    ASSERT_TRUE(p.ReadUntil("Name? "));
    ASSERT_TRUE(p.ReadTerminalUntil("John Smith"));
    p.StopTerminalOutput(true);
    for (const char* name : {"alpha", "bravo", "charlie"}) {
      std::string upper(name);
      for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
      Type(p, name, upper);
      Type(p, "\r", "You typed: [" + upper + "]");
    }
    if (resumes) {
      p.StopTerminalOutput(false);
      const size_t from = p.terminalOutput().size();
      Type(p, "delta", "DELTA");
      ASSERT_TRUE(p.ReadTerminalUntil("DELTA", 5000, from));
      const std::string after = p.terminalOutput().substr(from);
      EXPECT_NE(after.find("\x1b[2J"), std::string::npos) << "no fresh screen";
      EXPECT_NE(after.find("CHARLIE"), std::string::npos) << "the screen missed while stuck";
    }
    p.Signal(SIGTERM);
    auto st = p.WaitExit(5000);
    EXPECT_FALSE(st.timedOut);
    EXPECT_EQ(st.code, 3);
    if (!resumes) p.StopTerminalOutput(false);
  }
}

TEST(TerminalPtyTest, SocketLineHangUp) {
  PtyOptions o = Harness(PtyOptions::LineKind::kSocket, {"colour"});
  PtyProgram p(o);
  ASSERT_TRUE(p.ReadUntil("Name? "));
  EXPECT_NE(p.output().find("\x1b[0m\x1b[37;40mName? "), std::string::npos);
  Type(p, "x", "X");
  p.HangUp();
  auto st = p.WaitExit();
  EXPECT_EQ(st.code, 3);
}

}  // namespace
}  // namespace freqhaven
