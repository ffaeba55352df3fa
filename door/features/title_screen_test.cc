/*
 * Runs the title screen against a scripted door, then checks the bytes sent to the caller, the
 * local console and the time waited. The screen does not return normally, so each run ends when
 * the script has no more input and OutOfScript is thrown. How far a run gets therefore depends on
 * the lines entered beforehand.
 */
#include <gtest/gtest.h>

#include "common/cp437.h"
#include "common/title_picture.h"
#include "door/features/title_screen.h"
#include "door/features/features_test_support.h"
#include "door/features/screen_pieces.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::OutOfScript;

// Banner and picture come from the same tables the screen uses, so a match proves order and line
// ends rather than the artwork. The tag line and version are spelled out, which pins their text
// and indent. Colour codes are left out, so the result fits only a caller without colour.
std::string TitleBytes(const std::string& nameLine, const std::string& phoneLine) {
  std::string s = testing::kClear;
  for (const std::string& row : BannerRows()) s += row + "\r\n";
  s += "\r\n";
  for (const PictureRow& row : ScannerPicture(PictureOwner::kDoor)) {
    for (const ColouredPiece& piece : row) s += piece.text;
    s += "\r\n";
  }
  s += "             Where users can swap scanning frequencies with ease...\r\n";
  s += "\r\n                                  Version 1.00\r\n";
  s += nameLine + "\r\n" + phoneLine + "\r\n\r\n";
  return s + testing::kPausePrompt;
}

TEST(ShowTitleScreenTest, WholeScreenThenThePauseThenTheMainMenu) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.bbsName = "THE SCANNER SHACK BBS 123";  // 25 characters
  door.ctx.session.bbsPhone = "(555) 010-0199 (24 hours)!!";  // 27 characters
  door.ctx.shortPauseMs = 250;
  door.Enter("X");
  EXPECT_THROW(ShowTitleScreen(door.ctx), OutOfScript);
  const std::string& out = door.line.All();
  const std::string title = TitleBytes(std::string(28, ' ') + "THE SCANNER SHACK BBS 123",
                                       std::string(26, ' ') + "(555) 010-0199 (24 hours)!!");
  // Stops here on short output, because substr at title.size() below would throw out_of_range past
  // the end.
  ASSERT_GE(out.size(), title.size());
  EXPECT_EQ(out.substr(0, title.size()), title);
  // What was typed at the pause, then the main menu.
  EXPECT_EQ(out.substr(title.size(), 1 + testing::kClear.size()), "X" + testing::kClear);
  EXPECT_NE(out.find("Frequencies online:", title.size()), std::string::npos);
  EXPECT_GE(door.waiter.waitedMs, 250);
}

TEST(ShowTitleScreenTest, StatusLineOnlyInLocalModeOrWithSnoop) {
  struct Case {
    int localMode;
    int64_t snoopOn;
    bool statusLine;
  };
  for (const Case c : {Case{1, 0, true}, Case{0, kTrue, true}, Case{0, 0, false}}) {
    FakeDoor door;
    testing::PlainCaller(door);
    door.ctx.session.localMode = c.localMode;
    door.ctx.session.snoopOn = c.snoopOn;
    // No input: the title screen's own pause ends the run, before the
    // main menu (which always draws the status line).
    EXPECT_THROW(ShowTitleScreen(door.ctx), OutOfScript);
    const bool shown = door.console.screen().RowText(25).find("JOHN SMITH") != std::string::npos;
    EXPECT_EQ(shown, c.statusLine) << c.localMode << " " << c.snoopOn;
    // Nothing of it reaches the caller.
    EXPECT_EQ(door.line.All().find("JOHN SMITH"), std::string::npos);
  }
}

TEST(CentredTextTest, ExactHalvesGoToTheEvenNeighbour) {
  struct Case {
    size_t length;
    size_t blanks;
  };
  // Length 1 leaves 79 columns, and half of that, 39.5, goes to 40; length 3 leaves 77, and 38.5
  // goes to 38. From 80 on there is no room, so longer text is neither indented nor cut.
  for (const Case c : {Case{0, 40}, Case{1, 40}, Case{3, 38}, Case{25, 28}, Case{27, 26}, Case{80, 0},
                       Case{81, 0}, Case{100, 0}}) {
    const std::string text(c.length, 'A');
    EXPECT_EQ(CentredText(text), std::string(c.blanks, ' ') + text) << c.length;
  }
}

TEST(ShowTitleScreenTest, PictureColoursReachTheCaller) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.ansiColourOn = 1;
  door.Enter("");
  EXPECT_THROW(ShowTitleScreen(door.ctx), OutOfScript);
  const std::string& out = door.line.All();
  using testing::Colour;
  EXPECT_NE(out.find(Colour(12) + BannerRows()[0] + "\r\n"), std::string::npos);
  EXPECT_NE(out.find(Cp437(Colour(2) + "■■■" + Colour(11) + "■■■" + Colour(17) + "■■■" + Colour(8) + "║\r\n")),
            std::string::npos);
  EXPECT_NE(out.find(Colour(2) + TagLine() + "\r\n"), std::string::npos);
  // The repeated Colour(11) is expected: the blank line and the version line are separate prints,
  // and each sends its colour code even when it has not changed.
  EXPECT_NE(out.find(Colour(11) + "\r\n" + Colour(11) + "                                  Version 1.00\r\n" +
                     Colour(13)),
            std::string::npos);
}

}  // namespace
}  // namespace freqhaven
