#include "platform/terminal_console_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/cp437.h"

namespace freqhaven::platform {
namespace {

// PC colours count blue, green, red from bit 0; ANSI counts red first.
constexpr int kShortGap = 6;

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

TerminalConsole::TerminalConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

void TerminalConsole::Take() {
  if (taken_) return;
  taken_ = true;
  if (tcgetattr(inFd_, &saved_) == 0) {
    haveSaved_ = true;
    termios raw = saved_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(inFd_, TCSAFLUSH, &raw);
  }
  // The alternate screen, so the sysop's shell comes back as it was.
  WriteOut("\x1b[?1049h\x1b[r\x1b[0m\x1b[2J");
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::WriteOut(const std::string& bytes) {
  size_t off = 0;
  while (!broken_ && off < bytes.size()) {
    ssize_t n = write(outFd_, bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{outFd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) broken_ = true;
    } else {
      broken_ = true;  // the sysop's terminal went away; the caller goes on
    }
  }
}

std::string TerminalConsole::Frame(const ScreenModel& screen,
                                   std::array<std::array<Cell, kScreenColumns>, kScreenRows>& last, bool& valid,
                                   int rows, int columns) {
  rows = std::clamp(rows, 1, kScreenRows);
  columns = std::clamp(columns, 1, kScreenColumns);
  // A terminal with fewer rows shows the bottom of the screen, so the
  // status line stays in sight; the rows left out are the top ones (after
  // a clear the door's output starts on the second row anyway).
  const int top = kScreenRows - rows;
  std::string out;
  int curRow = -1, curCol = -1;
  int curAttr = -1;
  if (!valid) out += "\x1b[0m\x1b[2J";
  // The cursor stays hidden while cells are drawn.
  out += "\x1b[?25l";
  for (int r = top + 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen.At(r, c);
      if (valid && last[r - 1][c - 1] == cell) continue;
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
      last[r - 1][c - 1] = cell;
      curRow = r;
      curCol = c + 1;
    }
  }
  valid = true;
  Goto(out, std::max(screen.cursorRow() - top, 1), std::min(screen.cursorColumn(), columns));
  if (screen.cursorVisible()) out += "\x1b[?25h";
  return out;
}

void TerminalConsole::Flush() {
  if (restored_ || broken_) return;
  Take();
  // The sysop may resize the window (or have one smaller than the screen).
  winsize ws{};
  int rows = kScreenRows, columns = kScreenColumns;
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  }
  if (rows != rows_ || columns != columns_) {
    rows_ = rows;
    columns_ = columns;
    Invalidate();
  }
  if (valid_ && screen().generation() == lastGeneration_) return;
  lastGeneration_ = screen().generation();
  WriteOut(Frame(screen(), last_, valid_, rows_, columns_));
}

void TerminalConsole::Invalidate() {
  valid_ = false;
  lastGeneration_ = ~0ull;
}

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (!taken_) return;
  bool wasBroken = broken_;
  broken_ = false;
  if (!wasBroken) WriteOut("\x1b[0m\x1b[r\x1b[?25h\x1b[?1049l");
  if (haveSaved_) tcsetattr(inFd_, TCSADRAIN, &saved_);
}

}  // namespace freqhaven::platform
