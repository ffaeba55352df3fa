#include "common/codec/screen_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace freqhaven::platform {
namespace {

TEST(ScreenFrameTest, CellsAreDrawnAsGlyphsInPcColourOrder) {
  ScreenModel m;
  m.SetColour(4 + 16, 1);  // red blinking on blue
  m.Print("\x1b[2J");      // what a caller might type: shown, never obeyed
  ScreenFrame last;
  std::string frame = last.Draw(m);
  EXPECT_NE(frame.find("\x1b[0;31;44;5m\u2190[2J"), std::string::npos);
  EXPECT_EQ(SgrOfAttribute(0x0e), "\x1b[0;93;40m");  // PC yellow is bright brown
  // Nothing changed: only the cursor is placed again.
  std::string again = last.Draw(m);
  EXPECT_EQ(again, "\x1b[?25l\x1b[1;5H\x1b[?25h");
}

// Follows the cursor through a frame; false when a glyph would land past
// the right edge or below the bottom of a `rows` by `columns` terminal.
bool StaysInside(const std::string& frame, int rows, int columns) {
  int row = 1, column = 1;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] == '\x1b') {
      size_t end = frame.find_first_of("HJmlhr", i + 2);
      if (frame[end] == 'H') sscanf(frame.c_str() + i + 2, "%d;%d", &row, &column);
      i = end;
    } else if ((frame[i] & 0xc0) != 0x80) {  // a glyph's first byte
      if (row > rows || column > columns) return false;
      ++column;
    }
  }
  return true;
}

TEST(ScreenFrameTest, ASmallerTerminalGetsOnlyWhatFitsWithTheStatusLineInSight) {
  ScreenModel m;
  m.Print("@");  // row 1: the row a 24-row terminal leaves out
  m.MoveCursor(25, 1);
  m.Print(std::string(79, '#'));
  ScreenFrame last;
  std::string frame = last.Draw(m, 24, 60);
  EXPECT_TRUE(StaysInside(frame, 24, 60));
  EXPECT_EQ(frame.find('@'), std::string::npos);
  // Row 25 is drawn on the terminal's last row, cut at its width.
  size_t at = frame.find("\x1b[24;1H");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(frame.find(std::string(60, '#'), at), std::string::npos);
  EXPECT_EQ(frame.find(std::string(61, '#')), std::string::npos);
  EXPECT_TRUE(StaysInside(last.Draw(m), 25, 80));
}

}  // namespace
}  // namespace freqhaven::platform
