// A model of the PC's 80x25 text screen: cells of a CP437 character and a
// colour attribute, the cursor, the scrolling area. Printing follows the
// old PC text screen: form feed clears and homes, 29 moves the cursor
// left, CR returns to column 1, LF moves down (scrolling the area at its
// bottom row), a character in column 80 moves the cursor to the start of
// the next line at once; every other byte is shown as its CP437 glyph.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace freqhaven::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  unsigned char ch = ' ';
  // PC attribute: bits 0-3 text colour (0..15), bits 4-6 background (0..7),
  // bit 7 blinking.
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  ScreenModel();
  // Text colour: a PC colour 0..31 (16..31 blinking); background 0..7.
  void SetColour(int pcForeground, int pcBackground);
  void Print(std::string_view cp437);
  // Rows and columns count from 1.
  void MoveCursor(int row, int column);
  void SetCursorVisible(bool visible);
  void SetScrollArea(int topRow, int bottomRow);
  // Clears the scrolling area and homes the cursor in it.
  void ClearScrollArea();

  const Cell& At(int row, int column) const;
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  int scrollTop() const { return scrollTop_; }
  int scrollBottom() const { return scrollBottom_; }
  uint8_t attribute() const { return attr_; }
  // The row as UTF-8 glyphs, trailing blanks kept (80 glyphs).
  std::string RowText(int row) const;
  // Bumped by every change, so a renderer can skip an unchanged frame.
  uint64_t generation() const { return generation_; }

 private:
  void LineFeed();
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_;
  int cursorRow_ = 1, cursorColumn_ = 1;
  bool cursorVisible_ = true;
  int scrollTop_ = 1, scrollBottom_ = kScreenRows;
  uint8_t attr_ = 0x07;
  uint64_t generation_ = 0;
};

}  // namespace freqhaven::platform
