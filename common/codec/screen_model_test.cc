/*
 * Drives a ScreenModel with printed text and checks the rows, cursor and colours it ends with. The
 * cases cover the wrap after column 80, scrolling above a fixed status row, and the control bytes
 * that act instead of showing a glyph.
 */
#include "common/codec/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace freqhaven::platform {
namespace {

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ScreenModelTest, EightyBlanksLeaveTheCursorOnTheNextRow) {
  ScreenModel m;
  m.Print(std::string(80, ' '));
  EXPECT_EQ(m.cursorRow(), 2);
  EXPECT_EQ(m.cursorColumn(), 1);
  m.Print(std::string(79, 'x') + "yz");
  EXPECT_EQ(Trim(m.RowText(2)), std::string(79, 'x') + "y");
  EXPECT_EQ(Trim(m.RowText(3)), "z");
}

TEST(ScreenModelTest, LineEndAtTheBottomScrollsOnlyTheArea) {
  ScreenModel m;
  m.MoveCursor(25, 1);
  m.Print("status");
  m.SetScrollArea(1, 24);
  m.MoveCursor(1, 1);
  for (int i = 1; i <= 24; ++i) m.Print("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(Trim(m.RowText(1)), "line 2");
  EXPECT_EQ(Trim(m.RowText(23)), "line 24");
  EXPECT_EQ(Trim(m.RowText(24)), "");
  EXPECT_EQ(Trim(m.RowText(25)), "status");
  EXPECT_EQ(m.cursorRow(), 24);
}

TEST(ScreenModelTest, FormFeedClearsTheAreaAndHomesAnd29MovesLeft) {
  ScreenModel m;
  m.SetColour(12, 1);  // light red on blue
  // After "abc" the cursor is in column 4; two steps left put X over the b in column 2.
  m.Print("abc\x1d\x1d" "X");
  EXPECT_EQ(Trim(m.RowText(1)), "aXc");
  EXPECT_EQ(m.At(1, 2).attr, 0x1c);
  m.Print("\x1b\x07\x01");  // control bytes are glyphs here
  EXPECT_EQ(Trim(m.RowText(1)), "aX\u2190\u2022\u263a");
  m.Print("\f");
  EXPECT_EQ(Trim(m.RowText(1)), "");
  EXPECT_EQ(m.cursorRow(), 1);
  EXPECT_EQ(m.cursorColumn(), 1);
  m.SetColour(20, 0);  // blinking
  EXPECT_EQ(m.attribute(), 0x84);
}

}  // namespace
}  // namespace freqhaven::platform
