/*
 * Drives the main menu with scripted input and compares what the caller's line carried. The menu
 * loop does not return, so the tests end it in one of two ways: the script runs dry and
 * OutOfScript is thrown, or choice 5 leads to DoorExit. Answers must therefore be queued before
 * the call, in the order in which the screens ask for them.
 */
#include <gtest/gtest.h>

#include "common/cp437.h"
#include "door/features/main_menu.h"
#include "door/features/features_test_support.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::OutOfScript;

// One drawing of the main menu as a plain-mode caller receives it.
std::string MainMenuBytes(const std::string& count) {
  const std::string l = "                       ";
  const std::string blank = l + "║                              ║\r\n";
  std::string s = testing::kClear + "\r\n" + "                            Frequencies online: " + count + "\r\n";
  s += l + "╔══════════════════════════════╗\r\n";
  s += l + "║     Freqhaven v1.00 Menu     ║\r\n";
  s += l + "╟──────────────────────────────╢\r\n";
  s += blank + l + "║  1) View current freqs       ║\r\n";
  s += blank + l + "║  2) Add a frequency          ║\r\n";
  s += blank + l + "║  3) DL freq list (X/Y/Zmodem)║\r\n";
  s += blank + l + "║  4) Help                     ║\r\n";
  s += blank + l + "║  5) Return to BBS            ║\r\n";
  s += blank + l + "╚══════════════════════════════╝\r\n";
  s += "\r\n                              Enter Choice:  ";
  // Converting the whole text at the end works because the clear sequence and the plain text are
  // ASCII, which stays as it is.
  return Cp437(s);
}

TEST(RunMainMenuTest, DrawsTheWholeMenuWithTheCountAndTheStatusLine) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = 0;
  EXPECT_THROW(RunMainMenu(door.ctx), OutOfScript);
  // The count carries NumberText's leading blank. An exact match also proves that the status line,
  // found in row 25 of the console, is not sent to the caller.
  EXPECT_EQ(door.line.All(), MainMenuBytes(" 0"));
  EXPECT_NE(door.console.screen().RowText(25).find("JOHN SMITH"), std::string::npos);
}

TEST(RunMainMenuTest, AnythingButAChoiceRedrawsWithoutAMessage) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = 1234;
  for (const char* typed : {"", "0", "6", " 1", "12", "1 "}) door.Enter(typed);
  EXPECT_THROW(RunMainMenu(door.ctx), OutOfScript);
  const std::string menu = MainMenuBytes(" 1234");
  // Six answers give seven drawings. The first answer is empty and echoes nothing, so two menus
  // stand side by side.
  EXPECT_EQ(door.line.All(), menu + menu + "0" + menu + "6" + menu + " 1" + menu + "12" + menu + "1 " + menu);
}

TEST(RunMainMenuTest, EachChoiceRunsItsFeatureAndComesBack) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.Enter("1").Enter("q");  // range menu, back
  door.Enter("4").Enter("");   // help, its pause
  door.Enter("2").Enter("");   // adding, nothing typed
  door.Enter("3").Enter("?");  // download, a bad answer redraws it
  EXPECT_THROW(RunMainMenu(door.ctx), OutOfScript);
  const std::string& out = door.line.All();
  EXPECT_EQ(testing::Occurrences(out, "Freqhaven View Menu"), 1);
  EXPECT_EQ(testing::Occurrences(out, "straight-forward"), 1);
  EXPECT_EQ(testing::Occurrences(out, "  Frequency: "), 1);
  EXPECT_EQ(testing::Occurrences(out, "Which protocol to use"), 2);
  // Four main menus, the first and one after each of choices 1, 4 and 2, plus the same prompt in
  // the range menu.
  EXPECT_EQ(testing::Occurrences(out, "Enter Choice:  "), 4 + 1);  // the download never returns here
}

TEST(RunMainMenuTest, ChoiceFiveLeavesTheDoor) {
  FakeDoor door;
  testing::PlainCaller(door);
  // The empty line answers the thanks screen before DoorExit is thrown.
  door.Enter("5").Enter("");
  EXPECT_THROW(RunMainMenu(door.ctx), DoorExit);
  EXPECT_NE(door.line.All().find("Thanks JOHN for using Freqhaven v1.00"), std::string::npos);
}

TEST(RunMainMenuTest, ColoursOfTheCountTheChoicesAndTheEcho) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.ansiColourOn = 1;
  door.ctx.session.recordCount = 7;
  door.Enter("9");
  EXPECT_THROW(RunMainMenu(door.ctx), OutOfScript);
  const std::string& out = door.line.All();
  using testing::Colour;
  EXPECT_NE(out.find(Colour(15) + "                            Frequencies online:  7\r\n"), std::string::npos);
  EXPECT_NE(out.find(Cp437(Colour(1) + "                       ║" + Colour(15) + "  3)" + Colour(2) +
                           " DL freq list (X/Y/Zmodem)" + Colour(1) + "║\r\n")),
            std::string::npos);
  EXPECT_NE(out.find(Cp437(Colour(1) + "                       ║" + Colour(14) + "     Freqhaven v1.00 Menu" +
                           Colour(1) + "     ║\r\n")),
            std::string::npos);
  // Colour 15 must be sent between the prompt and the echo; this is the work of the empty print in
  // MakeColourCurrent.
  EXPECT_NE(out.find(Colour(2) + "                              Enter Choice:  " + Colour(15) + "9"),
            std::string::npos);
}

}  // namespace
}  // namespace freqhaven
