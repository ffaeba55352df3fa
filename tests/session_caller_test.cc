// A whole caller session over a pseudo-terminal, seen through a terminal
// emulator as the caller sees it.
#include <gtest/gtest.h>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

// The screen the caller has now: everything since the last clear.
CallerScreen LastScreen(const std::string& out, bool cells = false) {
  // The clear sequence is 4 bytes long, and drawing starts right after it. Before any clear, the
  // whole output counts as the screen.
  const size_t clear = out.rfind("\x1b[2J");
  return RenderCallerScreen(clear == std::string::npos ? out : out.substr(clear + 4), cells);
}

// One session from start to end, in which each step needs the screen the step before it left.
// Waits for the door are ASSERTs, since nothing later could work without them; screen contents are
// EXPECTs, so one wrong row does not hide the others.
TEST(CallerSessionTest, TitleMenusListingAdditionHelpAndLeaving) {
  std::string file;
  // Nineteen records, 150.1001 to 150.1019, are one more than a listing page holds, which forces a
  // second page.
  for (int i = 1; i <= 19; ++i) file += "\"150." + std::to_string(1000 + i) + "\",\"CHANNEL " + std::to_string(i) + "\"\r\n";
  // Lies in range 1, while the others are in range 2. It stands last, out of order, and makes the
  // total 20.
  file += "\"46.52\",\"LOW BAND\"\r\n";
  NodeDirectory node(file);

  // The door on a pty that is its caller's line (port 1 on standard I/O).
  PtyProgram door(DoorOptions(node, {.line = DoorStart::Line::kStdio}));
  // The prompt is in the lowest row checked below, so waiting for it means the rows above have
  // arrived.
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  {
    const CallerScreen title = LastScreen(door.output(), true);
    EXPECT_EQ(title.Row(1).substr(0, 3), "   ");
    EXPECT_NE(title.Row(1).find("█"), std::string::npos);
    // Row counts from 1 but cells from 0: this is row 1, column 4, the first cell after the three
    // blanks.
    EXPECT_EQ(title.cells[0][3].fg, "blue");  // colour 12 is bright blue
    EXPECT_EQ(title.Row(7), "                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗");
    EXPECT_EQ(title.Row(15), "          └─────────┘╚═════╧══════════╧═══════════════════╝└─────────┘");
    EXPECT_EQ(title.Row(16), "             Where users can swap scanning frequencies with ease...");
    EXPECT_EQ(title.Row(18), "                                  Version 1.00");
    EXPECT_EQ(title.Row(19), std::string(32, ' ') + "The Scanner Shack");  // 17 long: 31.5 rounds to 32
    // 8 long: (80 - 8) / 2 = 36 exactly, with nothing to round.
    EXPECT_EQ(title.Row(20), std::string(36, ' ') + "555-0100");
    EXPECT_EQ(title.Row(22), std::string(19, ' ') + "H i t   R e t u r n   T o   C o n t i n u e");
  }

  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  {
    const CallerScreen menu = LastScreen(door.output());
    EXPECT_EQ(menu.Row(2), "                            Frequencies online:  20");
    EXPECT_EQ(menu.Row(4), "                       ║     Freqhaven v1.00 Menu     ║");
    EXPECT_EQ(menu.Row(11), "                       ║  3) DL freq list (X/Y/Zmodem)║");
    // The prompt ends in two blanks, but a rendered row comes without trailing blanks.
    EXPECT_EQ(menu.Row(19), "                              Enter Choice:");
  }

  // The range menu; a bad choice redraws it; range 2 lists 19 records.
  ASSERT_TRUE(Answer(door, "1\r", "Freqhaven View Menu"));
  // The main menu's identical prompt came earlier, so the search starts at the range menu's title.
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("View Menu")));
  ASSERT_TRUE(Answer(door, "0\r", "Enter Choice:  "));
  // This row belongs to the range menu, which shows that the bad choice did not fall back to the
  // main menu.
  EXPECT_EQ(LastScreen(door.output()).Row(13), "                       ║  Q)  Quit to Main Menu       ║");
  ASSERT_TRUE(Answer(door, "2\r", kPressReturn));
  {
    const CallerScreen page = LastScreen(door.output());
    EXPECT_EQ(page.Row(1), "       Freq          Description");
    EXPECT_EQ(page.Row(3), "      150.1001       CHANNEL 1");
    // Rows 3 to 20 hold 18 records; row 21 stays empty and the prompt takes row 22.
    EXPECT_EQ(page.Row(20), "      150.1018       CHANNEL 18");
    EXPECT_EQ(page.Row(21), "");
    EXPECT_EQ(page.Row(22), std::string(19, ' ') + kPressReturn.substr(0, kPressReturn.size() - 1));
  }
  ASSERT_TRUE(Answer(door, "\r", kPressReturn));
  {
    const CallerScreen page = LastScreen(door.output());
    EXPECT_EQ(page.Row(3), "      150.1019       CHANNEL 19");
    // The second page starts on a cleared screen, so nothing of the first page is left under its
    // single record.
    EXPECT_EQ(page.Row(4), "");
  }
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "1\r", kPressReturn));
  // One blank more than before 150.1001, which keeps the decimal points in one column.
  EXPECT_EQ(LastScreen(door.output()).Row(3), "       46.52          LOW BAND");
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "q\r", "Frequencies online:"));
  // Starts at the redrawn count line, past the prompts of the range menu.
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("online:")));

  // Adding: lower case is stored in upper case; the count goes up.
  // A backspace erases the typed character on the caller's screen too.
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  // Sent without Enter, so the field is still open for the backspace.
  ASSERT_TRUE(Answer(door, "154.29", "154.29"));
  {
    // Only an erase sent after this point counts as the answer to the backspace.
    const size_t before = door.output().size();
    door.Write("\b");
    ASSERT_TRUE(door.ReadUntil("\b \b", 5000, before)) << "no erase for the backspace";
  }
  ASSERT_TRUE(Answer(door, "8\r", "Description: "));
  // The 9 is gone and the 8 took its place: 154.29 became 154.2, then 154.28.
  EXPECT_EQ(LastScreen(door.output()).Row(1), "  Frequency: 154.28");
  ASSERT_TRUE(Answer(door, "fire dispatch\r", "Enter Choice:  "));
  EXPECT_EQ(LastScreen(door.output()).Row(2), "                            Frequencies online:  21");

  ASSERT_TRUE(Answer(door, "4\r", kPressReturn));
  {
    const CallerScreen help = LastScreen(door.output());
    EXPECT_EQ(help.Row(2), "Freqhaven is very simple and straight-forward to use.");
    EXPECT_EQ(help.Row(5), "       in the sorted order that the rest are.  The freqs are sorted when you");
    EXPECT_EQ(help.Row(9), "       the downloading of the data file.");
    // The help prompt follows its text in row 16, unlike the full listing page, where it is in row
    // 22.
    EXPECT_EQ(help.Row(16), std::string(19, ' ') + kPressReturn.substr(0, kPressReturn.size() - 1));
  }
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));

  ASSERT_TRUE(Answer(door, "5\r", "Thanks John for using Freqhaven v1.00"));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:   The Scanner Shack"));
  const ExitStatus status = door.WaitExit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  // The old bytes are unchanged and the new record is at the very end: the door appends and leaves
  // the order alone, even with 46.52 after the 150s.
  EXPECT_EQ(node.Database(), file + "\"154.28\",\"FIRE DISPATCH\"\r\n");
}

}  // namespace
}  // namespace freqhaven::testing
