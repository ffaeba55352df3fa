// The sysop's screen as a terminal draws it: UTF-8 glyphs and SGR colours,
// each frame as a diff against the last one drawn. Pure logic: bytes out,
// no descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/codec/screen_model.h"

namespace freqhaven::platform {

// What was drawn last, and the drawing of the next frame against it.
class ScreenFrame {
 public:
  // The bytes that bring a terminal of `rows` by `columns` from the last
  // frame to `screen`. What lies beyond is left out, so that a smaller
  // terminal never wraps or scrolls (with fewer rows the top rows are left
  // out, so the status line stays in sight).
  std::string Draw(const ScreenModel& screen, int rows = kScreenRows, int columns = kScreenColumns);
  // Forgets the last frame: the next one clears the terminal and draws all.
  void Invalidate() { valid_ = false; }
  bool valid() const { return valid_; }

 private:
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> last_{};
  bool valid_ = false;
};

// The SGR sequence for PC attribute `attr`, ESC[0;...m.
std::string SgrOfAttribute(uint8_t attr);

}  // namespace freqhaven::platform
