// The local console drawn on the sysop's terminal (the door's own standard
// input and output, when they are a terminal that is not the caller's
// line): UTF-8 glyphs and SGR colours, as a diff against the last frame.
#pragma once

#include <termios.h>

#include <array>
#include <string>

#include "platform/local_console.h"

namespace freqhaven::platform {

class TerminalConsole : public LocalConsole {
 public:
  // The terminal is taken (raw mode on `inFd`, the alternate screen on
  // `outFd`) at the first flush, so that it can still be given up unused.
  TerminalConsole(int inFd, int outFd);
  ~TerminalConsole() override;
  void Flush() override;
  void Invalidate() override;
  void Restore() override;
  int diagnosticFd() const override { return restored_ ? -1 : outFd_; }
  bool drawn() const override { return !restored_ && !broken_; }

  // The bytes of one frame, drawn against `last` (exposed for tests), on a
  // terminal of `rows` by `columns`: what lies beyond is left out, so that
  // a smaller terminal never wraps or scrolls (with fewer rows the top
  // rows are left out, so the status line stays in sight).
  static std::string Frame(const ScreenModel& screen, std::array<std::array<Cell, kScreenColumns>, kScreenRows>& last,
                           bool& valid, int rows = kScreenRows, int columns = kScreenColumns);

 private:
  void WriteOut(const std::string& bytes);
  void Take();
  int inFd_, outFd_;
  termios saved_{};
  bool haveSaved_ = false;
  bool taken_ = false;
  bool restored_ = false;
  bool broken_ = false;
  bool valid_ = false;
  uint64_t lastGeneration_ = ~0ull;
  int rows_ = kScreenRows, columns_ = kScreenColumns;
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> last_{};
};

// The SGR sequence for PC attribute `attr`, ESC[0;...m.
std::string SgrOfAttribute(uint8_t attr);

}  // namespace freqhaven::platform
