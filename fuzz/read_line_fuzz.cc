// ReadLine over the fakes with any reads from the caller and any keys from
// the sysop's keyboard: each input byte pair is a length and a source, then
// that many bytes form one read of the caller's line (several keys, an
// Enter anywhere among them) or one local key (its first byte, or two for
// a function key, as the keyboard delivers them). Every line comes back
// without lower-case letters, control characters or the caller's DEL, and
// the caller's screen shows exactly the line: its echo, less what the
// backspaces erased.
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
  bool localDelete = false;  // the local keyboard's rules keep a DEL key
  size_t i = 1;
  while (i + 1 < size) {
    const size_t length = data[i] % 64 + 1;
    const bool local = data[i + 1] & 1;
    i += 2;
    std::string unit(reinterpret_cast<const char*>(data + i), std::min(length, size - i));
    i += unit.size();
    if (unit.empty()) break;
    if (local) {
      unit.resize(unit[0] == '\0' && unit.size() > 1 ? 2 : 1);
      // The sysop's chat, time change and hang-up talk to the caller or end
      // the session; their own tests cover them.
      if (unit == platform::kKeyF7 || unit == platform::kKeyF8 || unit == platform::kKeyF10) continue;
      localDelete |= unit == "\x7f";
      door.Key(unit);
    } else {
      door.Type(unit);
    }
  }
  door.Type("\r");
  for (int lines = 0; lines < 1000; ++lines) {
    const size_t sentBefore = door.line.All().size();
    std::string line;
    try {
      line = ReadLine(door.ctx);
    } catch (const testing::OutOfScript&) {
      break;
    }
    for (char c : line) {
      const unsigned char u = static_cast<unsigned char>(c);
      if ((c >= 'a' && c <= 'z') || u < 32 || (u == 127 && !localDelete)) abort();
    }
    // ReadLine sends only echoes and erasures; played back, they are the line.
    const std::string sent = door.line.All().substr(sentBefore);
    std::string shown;
    for (size_t at = 0; at < sent.size(); ++at) {
      if (sent.compare(at, 3, "\b \b") == 0) {
        if (shown.empty()) abort();  // an erasure on an empty line
        shown.pop_back();
        at += 2;
      } else {
        shown += sent[at];
      }
    }
    if (shown != line) abort();
  }
  return 0;
}
