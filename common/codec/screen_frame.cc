#include "common/codec/screen_frame.h"

#include <algorithm>

#include "common/cp437.h"

namespace freqhaven::platform {
namespace {

constexpr int kShortGap = 6;

// PC colours count blue, green, red from bit 0; ANSI counts red first.
int AnsiOfPc(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void Goto(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string SgrOfAttribute(uint8_t attr) {
  int fg = attr & 0x0f, bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[0;";
  s += std::to_string((fg & 8 ? 90 : 30) + AnsiOfPc(fg & 7));
  s += ";" + std::to_string(40 + AnsiOfPc(bg));
  if (attr & 0x80) s += ";5";
  return s + "m";
}

std::string ScreenFrame::Draw(const ScreenModel& screen, int rows, int columns) {
  rows = std::clamp(rows, 1, kScreenRows);
  columns = std::clamp(columns, 1, kScreenColumns);
  // A terminal with fewer rows shows the bottom of the screen, so the
  // status line stays in sight; the rows left out are the top ones (after
  // a clear the door's output starts on the second row anyway).
  const int top = kScreenRows - rows;
  std::string out;
  int curRow = -1, curCol = -1;
  int curAttr = -1;
  if (!valid_) out += "\x1b[0m\x1b[2J";
  // The cursor stays hidden while cells are drawn.
  out += "\x1b[?25l";
  for (int r = top + 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen.At(r, c);
      if (valid_ && last_[r - 1][c - 1] == cell) continue;
      if (r == curRow && c > curCol && c - curCol <= kShortGap) {
        // A short run of unchanged cells costs less drawn again than jumped.
        for (int g = curCol; g < c; ++g) {
          const Cell& same = screen.At(r, g);
          if (same.attr != curAttr) {
            out += SgrOfAttribute(same.attr);
            curAttr = same.attr;
          }
          out += Utf8OfCp437(same.ch);
        }
      } else if (r != curRow || c != curCol) {
        Goto(out, r - top, c);
      }
      if (cell.attr != curAttr) {
        out += SgrOfAttribute(cell.attr);
        curAttr = cell.attr;
      }
      // Every cell is a glyph: a control byte typed by the caller is shown,
      // never obeyed.
      out += Utf8OfCp437(cell.ch);
      last_[r - 1][c - 1] = cell;
      curRow = r;
      curCol = c + 1;
    }
  }
  valid_ = true;
  Goto(out, std::max(screen.cursorRow() - top, 1), std::min(screen.cursorColumn(), columns));
  if (screen.cursorVisible()) out += "\x1b[?25h";
  return out;
}

}  // namespace freqhaven::platform
