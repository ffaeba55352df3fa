// The sysop's screen model driven by any sequence of operations: the
// cursor and the scrolling area stay on the screen, and every cell can be
// read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/codec/screen_model.h"

using freqhaven::platform::ScreenModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScreenModel screen;
  size_t i = 0;
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    switch (next() % 7) {
      case 0: {
        const size_t length = next();
        const size_t take = std::min(length, size - i);
        screen.Print(std::string_view(reinterpret_cast<const char*>(data + i), take));
        i += take;
        break;
      }
      case 1: screen.MoveCursor(next() % 27, next() % 82); break;
      case 2: screen.SetScrollArea(next() % 27, next() % 27); break;
      case 3: screen.SetColour(next() % 40, next() % 10); break;
      case 4: screen.ClearScrollArea(); break;
      case 5: screen.SetCursorVisible(next() & 1); break;
      case 6: (void)screen.RowText(next() % 25 + 1); break;
    }
    if (screen.cursorRow() < 1 || screen.cursorRow() > 25 || screen.cursorColumn() < 1 || screen.cursorColumn() > 80)
      abort();
    if (screen.scrollTop() < 1 || screen.scrollBottom() > 25 || screen.scrollTop() > screen.scrollBottom()) abort();
  }
  for (int row = 1; row <= 25; ++row) (void)screen.RowText(row);
  return 0;
}
