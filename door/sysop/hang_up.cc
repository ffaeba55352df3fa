#include "door/sysop/hang_up.h"

#include "door/terminal/serial_port.h"

namespace freqhaven {

void HangUpOnCaller(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (s.localMode == 1 || s.portOpen != kTrue) return;
  ctx.line.HangUp();
  SerialClose(ctx);
  s.portOpen = kFalse;
  ctx.console.Flush();
  throw DoorExit{kExitSysopHangUp};
}

}  // namespace freqhaven
