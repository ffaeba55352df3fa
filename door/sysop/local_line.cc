#include "door/sysop/local_line.h"

#include "door/sysop/snoop_key.h"
#include "door/terminal/dual_output.h"

namespace freqhaven {

std::string ReadLocalLine(DoorContext& ctx) {
  std::string line;
  platform::ScreenModel& screen = ctx.console.screen();
  for (;;) {
    ServeSysopKeys(ctx);
    if (!ctx.keyboard.KeyWaiting()) {
      FlushOutput(ctx);
      // The caller's line is not read, but a hang-up still ends the wait.
      ctx.waiter.Wait(false, ctx.keyboard.PendingTimeoutMs());
      continue;
    }
    const std::string key = ctx.keyboard.ReadKey();
    if (key == "\r") return line;
    if (key == "\x1b") return {};
    if (key == "\b") {
      if (!line.empty()) {
        line.pop_back();
        screen.Print(ctx.session.localBackspace);
      }
      continue;
    }
    if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 32) continue;
    screen.Print(key);
    line += key;
  }
}

}  // namespace freqhaven
