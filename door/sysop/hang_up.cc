#include "door/sysop/hang_up.h"


namespace freqhaven {

void HangUpOnCaller(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.IsRemote() || s.portOpen != kTrue) return;
  ctx.line.HangUp();
  ctx.line.Close();
  s.portOpen = kFalse;
  ctx.console.Flush();
  throw DoorExit{kExitSysopHangUp};
}

}  // namespace freqhaven
