#include "platform/keyboard_posix.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/terminal_console_posix.h"

namespace freqhaven::platform {
namespace {

std::string Scan(int c) { return std::string(1, '\0') + static_cast<char>(c); }

std::deque<std::string> DecodeAll(const std::string& bytes, long long laterMs) {
  KeyDecoder d;
  std::deque<std::string> out;
  d.Feed(bytes, 1000);
  d.Decode(1000, out);
  d.Decode(1000 + laterMs, out);
  return out;
}

TEST(KeyDecoderTest, TerminalSequencesBecomePcKeys) {
  struct {
    std::string bytes;
    std::deque<std::string> keys;
  } cases[] = {
      {"\x1b[20~", {kKeyF9}},
      {"\x1bOw", {kKeyF9}},  // vt100
      {"\x1bOP\x1b[[A\x1b[21~", {Scan(59), Scan(59), Scan(68)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Scan(72), Scan(80), Scan(77), Scan(75)}},
      {"\x1b[1~\x1bOH\x1b[4~\x1bOF", {Scan(71), Scan(71), Scan(79), Scan(79)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Scan(82), Scan(83), Scan(73), Scan(81)}},
      {"a\x7f\b\r", {"a", "\b", "\b", "\r"}},
      {"\x1b[15;2~x", {"x"}},  // a key we do not know is dropped whole
      {"\xc4", {"\xc4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes, 0), c.keys) << c.bytes.substr(1);
}

TEST(KeyDecoderTest, LoneEscapeWaitsForTheRestThenIsEscape) {
  KeyDecoder d;
  std::deque<std::string> out;
  d.Feed("\x1b", 1000);
  d.Decode(1010, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.PendingMs(1010), kEscapeWaitMs - 10);
  // The rest of F9 arrives in time.
  d.Feed("[20", 1020);
  d.Decode(1020, out);
  EXPECT_TRUE(out.empty());
  d.Feed("~", 1030);
  d.Decode(1030, out);
  EXPECT_EQ(out, std::deque<std::string>{kKeyF9});
  out.clear();
  d.Feed("\x1b", 2000);
  d.Decode(2000 + kEscapeWaitMs, out);
  EXPECT_EQ(out, std::deque<std::string>{"\x1b"});
  EXPECT_EQ(d.PendingMs(3000), -1);
}

TEST(TerminalConsoleTest, CellsAreDrawnAsGlyphsInPcColourOrder) {
  ScreenModel m;
  m.SetColour(4 + 16, 1);  // red blinking on blue
  m.Print("\x1b[2J");      // what a caller might type: shown, never obeyed
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> last{};
  bool valid = false, cursor = true;
  std::string frame = TerminalConsole::Frame(m, last, valid, cursor);
  EXPECT_NE(frame.find("\x1b[0;31;44;5m\u2190[2J"), std::string::npos);
  EXPECT_EQ(SgrOfAttribute(0x0e), "\x1b[0;93;40m");  // PC yellow is bright brown
  // Nothing changed: only the cursor is placed again.
  std::string again = TerminalConsole::Frame(m, last, valid, cursor);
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

TEST(TerminalConsoleTest, ASmallerTerminalGetsOnlyWhatFitsWithTheStatusLineInSight) {
  ScreenModel m;
  m.Print("@");  // row 1: the row a 24-row terminal leaves out
  m.MoveCursor(25, 1);
  m.Print(std::string(79, '#'));
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> last{};
  bool valid = false, cursor = true;
  std::string frame = TerminalConsole::Frame(m, last, valid, cursor, 24, 60);
  EXPECT_TRUE(StaysInside(frame, 24, 60));
  EXPECT_EQ(frame.find('@'), std::string::npos);
  // Row 25 is drawn on the terminal's last row, cut at its width.
  size_t at = frame.find("\x1b[24;1H");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(frame.find(std::string(60, '#'), at), std::string::npos);
  EXPECT_EQ(frame.find(std::string(61, '#')), std::string::npos);
  EXPECT_TRUE(StaysInside(TerminalConsole::Frame(m, last, valid, cursor), 25, 80));
}

}  // namespace
}  // namespace freqhaven::platform
