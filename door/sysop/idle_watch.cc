#include "door/sysop/idle_watch.h"

#include <algorithm>

#include "door/leaving/leave_door.h"
#include "door/sysop/check_guard.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {

void NoteKey(DoorContext& ctx) {
  ctx.session.idleSinceMs = ctx.clock.NowMs();
  ctx.session.idleWarned = false;
}

void CheckIdle(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  const double minutes = ctx.settings.idleMinutes;
  if (!(minutes > 0) || ctx.leaving) return;
  const double limitMs = minutes * 60000;
  const double warnMs = limitMs - std::min(60000.0, limitMs / 2);
  const double idleMs = static_cast<double>(ctx.clock.NowMs() - s.idleSinceMs);
  if (idleMs < warnMs) return;
  CheckGuard guard(ctx);
  if (guard.busy()) return;
  if (idleMs >= limitMs) {
    BreakPrompt(ctx);
    PrintLine(ctx, kIdleEnd);
    s.exitPauseShown = true;
    ctx.endStatus = kExitIdle;
    LeaveDoor(ctx);
  }
  if (!s.idleWarned) {
    s.idleWarned = true;
    const SavedPrompt prompt = BreakPrompt(ctx);
    PrintLine(ctx, kIdleWarning);
    if (s.localMode != 1) ctx.line.Send("\a");
    ResumePrompt(ctx, prompt);
  }
}

}  // namespace freqhaven
