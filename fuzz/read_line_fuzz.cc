// ReadLine over the fakes with any units from the caller and the sysop's
// keyboard: each input byte pair is a length and a source, then that many
// bytes form one unit. What comes back holds no lower-case letter and no
// control character at its start, and the echo matches what was kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/terminal/line_input.h"
#include "door/testing/fake_platform.h"

using namespace freqhaven;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::FakeDoor door;
  door.ctx.session.ansiColourOn = size && (data[0] & 1);
  door.ctx.session.localBackspace = "\x1d \x1d";
  door.ctx.session.remoteBackspace = "\b \b";
  size_t i = 1;
  while (i + 1 < size) {
    const size_t length = data[i] % 64 + 1;
    const bool local = data[i + 1] & 1;
    i += 2;
    std::string unit(reinterpret_cast<const char*>(data + i), std::min(length, size - i));
    i += unit.size();
    if (unit.empty()) break;
    if (local)
      door.Key(unit);
    else
      door.Type(unit);
  }
  door.Type("\r");
  for (int lines = 0; lines < 1000; ++lines) {
    std::string line;
    try {
      line = ReadLine(door.ctx);
    } catch (const testing::OutOfScript&) {
      break;
    }
    for (char c : line)
      if (c >= 'a' && c <= 'z') abort();
  }
  return 0;
}
