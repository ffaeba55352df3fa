#include "door/sysop/hang_up.h"

#include "door/leaving/activity_log.h"

namespace freqhaven {

void HangUpOnCaller(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.IsRemote() || s.portOpen != kTrue) return;
  LogActivity(ctx, "hang-up");
  // A transfer under way is ended first, so that the driver's cancel still
  // reaches the caller's program.
  ctx.runner.Stop();
  ctx.line.HangUp();
  ctx.line.Close();
  s.portOpen = kFalse;
  ctx.console.Flush();
  throw DoorExit{kExitSysopHangUp};
}

}  // namespace freqhaven
