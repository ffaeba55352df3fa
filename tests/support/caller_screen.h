// What the caller sees: the door's bytes fed to a real terminal emulator
// (pyte, through Debian's /usr/bin/python3) on an 80x25 screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freqhaven::testing {

struct CallerCell {
  std::string fg, bg;  // pyte's names: "default", "blue", "brown", ...
  bool bold = false;
};

struct CallerScreen {
  std::vector<std::string> rows;  // 25 rows of 80 glyphs, UTF-8
  int cursorRow = 0, cursorColumn = 0;  // from 1
  // Filled only when asked for: cells[row][column], from 0.
  std::vector<std::vector<CallerCell>> cells;

  // Row `row` (from 1) without trailing blanks.
  std::string Row(int row) const;
  // The whole screen, rows joined by '\n', trailing blanks dropped.
  std::string Text() const;
};

// Renders `bytes` (CP437, with ANSI sequences). Throws when the emulator
// cannot be run.
CallerScreen RenderCallerScreen(std::string_view bytes, bool withCells = false);

// The same on a VT100-style terminal (xterm, tmux, PuTTY, most telnet
// clients), whose ESC[2J leaves the cursor where it was.
CallerScreen RenderVt100CallerScreen(std::string_view bytes);

// Renders what the door sent a caller whose terminal speaks UTF-8.
CallerScreen RenderUtf8CallerScreen(std::string_view bytes);

// Renders what the door drew on the sysop's terminal (UTF-8, with ANSI
// sequences), as the sysop sees it.
CallerScreen RenderSysopScreen(std::string_view bytes);

// Reads the emulator's printout.
CallerScreen ParseScreen(const std::string& emulatorOutput, bool withCells);

}  // namespace freqhaven::testing
