#include "door/sysop/local_line.h"

#include "door/terminal/key_wait.h"

namespace freqhaven {

std::string ReadLocalLine(DoorContext& ctx) {
  std::string line;
  platform::ScreenModel& screen = ctx.console.screen();
  for (;;) {
    // The caller's line is not read, but a hang-up still ends the wait.
    const TakenKey taken = *NextKey(ctx, {.fromCaller = false, .lineWait = false, .timed = false});
    if (taken.Is('\r')) return line;
    if (taken.Is('\x1b')) return {};
    if (taken.Is('\b')) {
      if (!line.empty()) {
        line.pop_back();
        screen.Print(ctx.session.localBackspace);
      }
      continue;
    }
    if (taken.key.function() || taken.key.byte < 32) continue;
    const std::string key = taken.Unit();
    screen.Print(key);
    line += key;
  }
}

}  // namespace freqhaven
