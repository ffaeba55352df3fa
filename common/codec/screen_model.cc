/*
 * Keeps a text screen in memory by applying printed bytes to a grid of cells. Print writes at the
 * cursor in the current colour and hands line ends to LineFeed, which either scrolls the area or
 * moves down. Rows and columns count from 1 while the array counts from 0, and the setters clamp,
 * so the cursor and area stay on the grid. Each public change raises the generation.
 */
#include "common/codec/screen_model.h"

#include <algorithm>

#include "common/cp437.h"

namespace freqhaven::platform {

ScreenModel::ScreenModel() {
  for (auto& row : cells_) row.fill(Cell{});
}

// Bit 4 of the text colour becomes the blink bit: 17 on 4 gives 1 + 0x40 + 0x80 = 0xc1.
void ScreenModel::SetColour(int pcForeground, int pcBackground) {
  attr_ = static_cast<uint8_t>((pcForeground & 0x0f) | ((pcBackground & 0x07) << 4) |
                               ((pcForeground & 0x10) ? 0x80 : 0));
  ++generation_;
}

// Only a cursor exactly on the area's bottom row scrolls. One below the area moves down to row 25
// and then stays there.
void ScreenModel::LineFeed() {
  if (cursorRow_ == scrollBottom_) {
    // Scroll the area up by one row; the new bottom row is blank in the
    // current colour, as on the PC.
    for (int r = scrollTop_; r < scrollBottom_; ++r) cells_[r - 1] = cells_[r];
    cells_[scrollBottom_ - 1].fill(Cell{' ', attr_});
  } else if (cursorRow_ < kScreenRows) {
    ++cursorRow_;
  }
}

void ScreenModel::Print(std::string_view cp437) {
  for (unsigned char c : cp437) {
    switch (c) {
      case 12:
        ClearScrollArea();
        break;
      case 29:
        if (cursorColumn_ > 1) --cursorColumn_;
        break;
      case 13:
        cursorColumn_ = 1;
        break;
      case 10:
        LineFeed();
        break;
      default:
        cells_[cursorRow_ - 1][cursorColumn_ - 1] = Cell{c, attr_};
        if (++cursorColumn_ > kScreenColumns) {
          cursorColumn_ = 1;
          LineFeed();
        }
        break;
    }
  }
  ++generation_;
}

void ScreenModel::MoveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, kScreenRows);
  cursorColumn_ = std::clamp(column, 1, kScreenColumns);
  ++generation_;
}

void ScreenModel::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  ++generation_;
}

void ScreenModel::SetScrollArea(int topRow, int bottomRow) {
  scrollTop_ = std::clamp(topRow, 1, kScreenRows);
  // Clamped against the new top, so the area has at least one row: 10 to 5 becomes 10 to 10.
  scrollBottom_ = std::clamp(bottomRow, scrollTop_, kScreenRows);
  ++generation_;
}

void ScreenModel::ClearScrollArea() {
  for (int r = scrollTop_; r <= scrollBottom_; ++r) cells_[r - 1].fill(Cell{' ', attr_});
  cursorRow_ = scrollTop_;
  cursorColumn_ = 1;
  ++generation_;
}

const Cell& ScreenModel::At(int row, int column) const {
  return cells_[std::clamp(row, 1, kScreenRows) - 1][std::clamp(column, 1, kScreenColumns) - 1];
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  for (const Cell& c : cells_[std::clamp(row, 1, kScreenRows) - 1]) text += Utf8OfCp437(c.ch);
  return text;
}

}  // namespace freqhaven::platform
