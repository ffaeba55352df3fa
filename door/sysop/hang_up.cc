#include "door/sysop/hang_up.h"

#include "door/leaving/activity_log.h"

namespace freqhaven {

void HangUpOnCaller(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.IsRemote() || s.portOpen != kTrue) return;
  LogActivity(ctx, "hang-up");
  ctx.line.HangUp();
  ctx.line.Close();
  s.portOpen = kFalse;
  ctx.console.Flush();
  throw DoorExit{kExitSysopHangUp};
}

}  // namespace freqhaven
