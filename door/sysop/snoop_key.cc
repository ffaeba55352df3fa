/*
 * Serves the sysop's F9 and F8 from the local keyboard; snoopOn holds the snoop state, -1 for on
 * and 0 for off.
 */
#include "door/sysop/snoop_key.h"

#include "door/sysop/hang_up.h"
#include "door/terminal/status_line.h"

namespace freqhaven {

void ToggleSnoop(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  DoorSession& s = ctx.session;
  if (!s.IsRemote()) return;
  platform::ScreenModel& screen = ctx.console.screen();
  if (s.snoopOn != -1) {
    screen.MoveCursor(kScrollRows, 1);
    screen.SetCursorVisible(false);
    screen.Print("SNOOP ON\r\n");
    DrawStatusLine(ctx);
    // The complement makes 0 into -1; an odd value such as 1 becomes -2, which still counts as off
    // at the next press.
    s.snoopOn = ~s.snoopOn;
  } else {
    screen.SetCursorVisible(false);
    s.snoopOn = 0;
    screen.ClearScrollArea();
  }
}

void ServeKeysThatActAtOnce(DoorContext& ctx) {
  // F9 goes first because HangUpOnCaller can leave by throwing DoorExit.
  for (int presses = ctx.keyboard.TakeKey(platform::kKeyF9); presses > 0; --presses) ToggleSnoop(ctx);
  // F8 hangs up wherever the door is; in local mode it is dropped.
  if (ctx.keyboard.TakeKey(platform::kKeyF8) > 0) HangUpOnCaller(ctx);
}

}  // namespace freqhaven
