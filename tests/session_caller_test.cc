// A whole caller session over a pseudo-terminal, seen through a terminal
// emulator as the caller sees it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/caller_screen.h"
#include "tests/pty_program.h"

namespace freqhaven::testing {
namespace {

const std::string kPause = "H i t   R e t u r n   T o   C o n t i n u e ";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct SessionDirectory {
  SessionDirectory() {
    char name[] = "/tmp/freqhaven-session-XXXXXX";
    path = mkdtemp(name);
    Write("freqhaven.cfg", "Pat\nSysop\nQBBS\nThe Scanner Shack\nDORINFO1.DEF\nCOM1\n0\n555-0100\n");
    Write("DORINFO1.DEF",
          "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
          "SPRINGFIELD\r\n1\r\n30\r\n45\r\n");
  }
  ~SessionDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
  }
  std::string path;
};

// The door on a pty that is its caller's line (port 1 on standard I/O).
PtyOptions DoorOn(const SessionDirectory& dir) {
  return {.path = BuildDir() + "/door/freqhaven",
          .env = {{"FREQHAVEN_COM1", "stdio"}},
          .workDir = dir.path};
}

// The screen the caller has now: everything since the last clear.
CallerScreen LastScreen(const std::string& out, bool cells = false) {
  const size_t clear = out.rfind("\x1b[2J");
  return RenderCallerScreen(clear == std::string::npos ? out : out.substr(clear + 4), cells);
}

// Types `keys` as a caller does, one key at a time (a key that arrives
// with others is one unit, and a CR inside a unit does not end the line):
// each printable key is waited for in its (upper-cased) echo; then `needle` after them.
void Answer(PtyProgram& door, const std::string& keys, const std::string& needle, int timeoutMs = 5000) {
  const size_t from = door.output().size();
  for (char key : keys) {
    const size_t before = door.output().size();
    door.Write(std::string(1, key));
    if (static_cast<unsigned char>(key) >= 32) {
      const char echo = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
      ASSERT_TRUE(door.ReadUntil(std::string(1, echo), 5000, before)) << "no echo of " << key;
    }
  }
  ASSERT_TRUE(door.ReadUntil(needle, timeoutMs, from))
      << "no " << needle << " after " << keys << ": " << door.output().substr(from > 300 ? from - 300 : 0);
}

TEST(CallerSession, TitleMenusListingAdditionHelpAndLeaving) {
  SessionDirectory dir;
  std::string file;
  for (int i = 1; i <= 19; ++i) file += "\"150." + std::to_string(1000 + i) + "\",\"CHANNEL " + std::to_string(i) + "\"\r\n";
  file += "\"46.52\",\"LOW BAND\"\r\n";
  dir.Write("FREQHAVEN.DAT", file);

  PtyProgram door(DoorOn(dir));
  ASSERT_TRUE(door.ReadUntil(kPause));
  {
    const CallerScreen title = LastScreen(door.output(), true);
    EXPECT_EQ(title.Row(1).substr(0, 3), "   ");
    EXPECT_NE(title.Row(1).find("█"), std::string::npos);
    EXPECT_EQ(title.cells[0][3].fg, "blue");  // colour 12 is bright blue
    EXPECT_EQ(title.Row(7), "                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗");
    EXPECT_EQ(title.Row(15), "          └─────────┘╚═════╧══════════╧═══════════════════╝└─────────┘");
    EXPECT_EQ(title.Row(16), "             Where users can swap scanning frequencies with ease...");
    EXPECT_EQ(title.Row(18), "                                  Version 1.00");
    EXPECT_EQ(title.Row(19), std::string(32, ' ') + "The Scanner Shack");  // 17 long: 31.5 rounds to 32
    EXPECT_EQ(title.Row(20), std::string(36, ' ') + "555-0100");
    EXPECT_EQ(title.Row(22), std::string(19, ' ') + "H i t   R e t u r n   T o   C o n t i n u e");
  }

  Answer(door, "\r", "Enter Choice:  ");
  {
    const CallerScreen menu = LastScreen(door.output());
    EXPECT_EQ(menu.Row(2), "                            Frequencies online:  20");
    EXPECT_EQ(menu.Row(4), "                       ║     Freqhaven v1.00 Menu     ║");
    EXPECT_EQ(menu.Row(11), "                       ║  3) DL freq list (X/Y/Zmodem)║");
    EXPECT_EQ(menu.Row(19), "                              Enter Choice:");
  }

  // The range menu; a bad choice redraws it; range 2 lists 19 records.
  Answer(door, "1\r", "Freqhaven View Menu");
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("View Menu")));
  Answer(door, "0\r", "Enter Choice:  ");
  EXPECT_EQ(LastScreen(door.output()).Row(13), "                       ║  Q)  Quit to Main Menu       ║");
  Answer(door, "2\r", kPause);
  {
    const CallerScreen page = LastScreen(door.output());
    EXPECT_EQ(page.Row(1), "       Freq          Description");
    EXPECT_EQ(page.Row(3), "      150.1001       CHANNEL 1");
    EXPECT_EQ(page.Row(20), "      150.1018       CHANNEL 18");
    EXPECT_EQ(page.Row(21), "");
    EXPECT_EQ(page.Row(22), std::string(19, ' ') + kPause.substr(0, kPause.size() - 1));
  }
  Answer(door, "\r", kPause);
  {
    const CallerScreen page = LastScreen(door.output());
    EXPECT_EQ(page.Row(3), "      150.1019       CHANNEL 19");
    EXPECT_EQ(page.Row(4), "");
  }
  Answer(door, "\r", "Enter Choice:  ");
  Answer(door, "1\r", kPause);
  EXPECT_EQ(LastScreen(door.output()).Row(3), "       46.52          LOW BAND");
  Answer(door, "\r", "Enter Choice:  ");
  Answer(door, "q\r", "Frequencies online:");
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("online:")));

  // Adding: lower case is stored in upper case; the count goes up.
  // A backspace erases the typed character on the caller's screen too.
  Answer(door, "2\r", "  Frequency: ");
  Answer(door, "154.29", "154.29");
  {
    const size_t before = door.output().size();
    door.Write("\b");
    ASSERT_TRUE(door.ReadUntil("\b \b", 5000, before)) << "no erase for the backspace";
  }
  Answer(door, "8\r", "Description: ");
  EXPECT_EQ(LastScreen(door.output()).Row(1), "  Frequency: 154.28");
  Answer(door, "fire dispatch\r", "Enter Choice:  ");
  EXPECT_EQ(LastScreen(door.output()).Row(2), "                            Frequencies online:  21");

  Answer(door, "4\r", kPause);
  {
    const CallerScreen help = LastScreen(door.output());
    EXPECT_EQ(help.Row(2), "Freqhaven is very simple and straight-forward to use.");
    EXPECT_EQ(help.Row(5), "       in the sorted order that the rest are.  The freqs are sorted when you");
    EXPECT_EQ(help.Row(9), "       the downloading of the data file.");
    EXPECT_EQ(help.Row(16), std::string(19, ' ') + kPause.substr(0, kPause.size() - 1));
  }
  Answer(door, "\r", "Enter Choice:  ");

  Answer(door, "5\r", "Thanks John for using Freqhaven v1.00");
  Answer(door, "\r", "Returning to:   The Scanner Shack");
  const ExitStatus status = door.WaitExit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(ReadAll(dir.path + "/FREQHAVEN.DAT"), file + "\"154.28\",\"FIRE DISPATCH\"\r\n");
}

}  // namespace
}  // namespace freqhaven::testing
