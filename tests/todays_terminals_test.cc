// The door as a caller on today's terminal meets it: Backspace sends DEL,
// keys arrive several to a packet (a fast typist, a paste, a telnet client
// in line mode), cursor keys send escape sequences, and ESC[2J alone does
// not bring the cursor home.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

const std::string kOld = RecordLine("46.52", "OLD");

// Writes `bytes` in one write and waits for `needle` after them.
::testing::AssertionResult Send(PtyProgram& door, const std::string& bytes, const std::string& needle) {
  const size_t from = door.output().size();
  door.Write(bytes);
  return door.ReadUntil(needle, 5000, from);
}

// The caller's screen since the last clear.
CallerScreen CallerNow(const PtyProgram& door) {
  const std::string& out = door.output();
  return RenderCallerScreen(out.substr(out.rfind("\x1b[2J")));
}

// Row `row` of the sysop's screen once the door has drawn it as `text`
// (the terminal is drawn in passes); what it shows at the guard time.
std::string SysopRow(PtyProgram& door, int row, const std::string& text) {
  std::string shown;
  for (int i = 0; i < 50; ++i) {
    door.Drain(20);
    shown = RenderSysopScreen(door.terminalOutput()).Row(row);
    if (shown == text) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  return shown;
}

TEST(TodaysTerminalTest, DelErasesOnBothScreensAndIsNeverStored) {
  NodeDirectory node(kOld);
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));

  // Typed as keys one by one: 146.55, Backspace, 2.
  ASSERT_TRUE(Answer(door, "146.55", "146.55"));
  ASSERT_TRUE(Send(door, "\x7f", "\b \b"));
  ASSERT_TRUE(Send(door, "2", "2"));
  EXPECT_EQ(CallerNow(door).Row(1), "  Frequency: 146.52");
  // The local screen goes on below the cleared first row.
  EXPECT_EQ(SysopRow(door, 2, "  Frequency: 146.52"), "  Frequency: 146.52");
  ASSERT_TRUE(Send(door, "\r", "Description: "));

  // DEL and ^H mixed among keys of one read erase alike.
  ASSERT_TRUE(Send(door, "FIRXY\x7f\bE", "\b \b\b \bE"));
  EXPECT_EQ(CallerNow(door).Row(2), "Description: FIRE");
  EXPECT_EQ(SysopRow(door, 3, "Description: FIRE"), "Description: FIRE");
  ASSERT_TRUE(Send(door, "\r", "Frequencies online:  2"));
  EXPECT_EQ(node.Database(), kOld + RecordLine("146.52", "FIRE"));
}

// Each line ending a caller's terminal may send, every answer in one write
// with its Enter: each ends its line once, and a cursor key's sequence
// among the keys is dropped whole.
TEST(TodaysTerminalTest, KeysThatArriveTogetherAreTakenOneAtATime) {
  for (const std::string& enter : {std::string("\r"), std::string("\r\n"), std::string("\r\0", 2)}) {
    SCOPED_TRACE(::testing::PrintToString(enter));
    NodeDirectory node(kOld);
    PtyProgram door(DoorOptions(node));
    ASSERT_TRUE(door.ReadUntil(kPressReturn));
    ASSERT_TRUE(Send(door, enter, "Enter Choice:  "));
    ASSERT_TRUE(Send(door, "2" + enter, "  Frequency: "));
    ASSERT_TRUE(Send(door, "146.52" + enter, "Description: "));
    ASSERT_TRUE(Send(door, "FIRE" + enter, "Frequencies online:  2"));
    ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("online:  2")));
    EXPECT_EQ(node.Database(), kOld + RecordLine("146.52", "FIRE"));

    const size_t atMenu = door.output().size();
    ASSERT_TRUE(Send(door, "\x1b[A\x1bOP4\x1b[1;5D" + enter, "Freqhaven is very simple"));
    ASSERT_TRUE(door.ReadUntil(kPressReturn, 5000, atMenu));
    // The choice alone was echoed, and no extra Enter redrew the menu.
    EXPECT_EQ(door.output().substr(atMenu, 1), "4");
    int menus = 0;
    for (size_t at = door.output().find("Enter Choice:"); at != std::string::npos;
         at = door.output().find("Enter Choice:", at + 1))
      ++menus;
    EXPECT_EQ(menus, 2);

    ASSERT_TRUE(Send(door, enter, "Enter Choice:  "));
    ASSERT_TRUE(Send(door, "5" + enter, kPressReturn));
    ASSERT_TRUE(Send(door, enter, "Returning to:"));
    const ExitStatus st = door.WaitExit();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
  }
}

// A VT100-style terminal shown everything from the start: each screen is
// where it belongs, because every clear homes the cursor.
TEST(TodaysTerminalTest, EveryScreenStartsAtTheTopLeft) {
  NodeDirectory node(kOld);
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  {
    const CallerScreen menu = RenderVt100CallerScreen(door.output());
    EXPECT_EQ(menu.Row(2), "                            Frequencies online:  1");
    EXPECT_EQ(menu.Row(4), "                       ║     Freqhaven v1.00 Menu     ║");
    EXPECT_EQ(menu.Row(19), "                              Enter Choice:");
  }
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  EXPECT_EQ(RenderVt100CallerScreen(door.output()).Row(1), "  Frequency:");
  const std::string& out = door.output();
  size_t clears = 0;
  for (size_t at = out.find("\x1b[2J"); at != std::string::npos; at = out.find("\x1b[2J", at + 1)) {
    EXPECT_EQ(out.compare(at, 7, "\x1b[2J\x1b[H"), 0) << "clear " << clears << " does not home the cursor";
    ++clears;
  }
  EXPECT_EQ(clears, 3u);  // the title, the menu, the add screen
}

// A cursor key and a cursor position report split by the link at every
// byte, the parts 0, 50 and 500 ms apart (TCP, SSH and slow links part
// them; C-Kermit sends a cursor key's Escape in a write of its own): each
// is one key, held across reads, and nothing of it reaches either screen
// or the database. "146.52" typed around it is stored exactly.
struct SplitLine {
  const char* name;
  PtyOptions::LineKind kind;
  std::string form;  // FREQHAVEN_COM1
};

void PrintTo(const SplitLine& line, std::ostream* os) { *os << line.name; }

class SplitSequenceTest : public ::testing::TestWithParam<SplitLine> {};

TEST_P(SplitSequenceTest, ASequenceSplitAnywhereIsOneKeyAndNeverText) {
  NodeDirectory node(kOld);
  PtyProgram door({.path = BuildDir() + "/door/freqhaven",
                   .env = {{"FREQHAVEN_COM1", GetParam().form}},
                   .workDir = node.path,
                   .line = GetParam().kind,
                   .stderrFile = node.File("stderr.txt")});
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  const size_t start = door.output().size();
  int records = 0;
  for (const std::string& sequence : {std::string("\x1b[D"), std::string("\x1b[24;80R")}) {
    for (size_t cut = 1; cut < sequence.size(); ++cut) {
      for (int pauseMs : {0, 50, 500}) {
        SCOPED_TRACE(::testing::PrintToString(sequence.substr(1)) + " cut at " + std::to_string(cut) + ", " +
                     std::to_string(pauseMs) + " ms");
        ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
        ASSERT_TRUE(Answer(door, "146.", "146."));
        door.Write(sequence.substr(0, cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        door.Write(sequence.substr(cut));
        ASSERT_TRUE(Answer(door, "52\r", "Description: "));
        ASSERT_TRUE(Answer(door, "SPLIT\r", "Frequencies online:"));
        ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("online:")));
        ++records;
      }
    }
  }
  std::string expected = kOld;
  for (int i = 0; i < records; ++i) expected += RecordLine("146.52", "SPLIT");
  EXPECT_EQ(node.Database(), expected);
  // No piece of a sequence was echoed to the caller, nor is on any row of
  // the sysop's screen.
  const std::string caller = door.output().substr(start);
  for (const std::string& piece : {"[D", "24;8", "0R"}) EXPECT_EQ(caller.find(piece), std::string::npos) << piece;
  const std::string sysop = RenderSysopScreen(door.terminalOutput()).Text();
  for (const std::string& piece : {"[D", "24;8", "0R"}) EXPECT_EQ(sysop.find(piece), std::string::npos) << sysop;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitSequenceTest,
    ::testing::Values(SplitLine{"Pty", PtyOptions::LineKind::kSecondPty, "{LINE}"},
                      SplitLine{"Socket", PtyOptions::LineKind::kSocket, "{LINE}"},
                      SplitLine{"TelnetSocket", PtyOptions::LineKind::kSocket, "telnet:{LINE}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace freqhaven::testing
