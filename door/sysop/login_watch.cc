/*
 * Keeps one deadline in the session: StartLoginClock sets it, and CheckLoginTime ends the door at
 * the first look that finds it reached. A deadline of zero means no bound.
 */
#include "door/sysop/login_watch.h"

#include "door/leaving/activity_log.h"
#include "door/sysop/check_guard.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {

void StartLoginClock(DoorContext& ctx) {
  ctx.session.loginDeadlineMs = ctx.clock.NowMs() + 1000LL * platform::LoginSecondsSetting();
}

void CheckLoginTime(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (s.loginDeadlineMs <= 0 || ctx.leaving || ctx.clock.NowMs() < s.loginDeadlineMs) return;
  CheckGuard guard(ctx);
  if (guard.busy()) return;
  // Cleared before the goodbye, because printing looks at the time again.
  s.loginDeadlineMs = 0;
  // A caller who reads nothing holds the goodbye only briefly.
  ctx.leaving = true;
  LogActivity(ctx, "login-time");
  BreakPrompt(ctx);
  PrintLine(ctx, kLoginTimeUp);
  FlushOutput(ctx);
  if (s.portOpen == kTrue) ctx.line.Close();
  throw DoorExit{kExitIdle};
}

}  // namespace freqhaven
