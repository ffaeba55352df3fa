#include "door/sysop/idle_watch.h"

#include <algorithm>

#include "door/leaving/activity_log.h"
#include "door/sysop/check_guard.h"
#include "door/sysop/watch_message.h"

namespace freqhaven {

void NoteKey(DoorContext& ctx) {
  ctx.session.idleSinceMs = ctx.clock.NowMs();
  ctx.session.idleWarned = false;
  ctx.session.keyTypedUnseen = false;
}

void NoteKeyTyped(DoorContext& ctx) { ctx.session.keyTypedUnseen = true; }

void CheckIdle(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  // Keys typed since the last look: their time is now, to the millisecond
  // a person can tell, without a clock read for every byte of a flood.
  if (s.keyTypedUnseen) NoteKey(ctx);
  const double minutes = ctx.settings.idleMinutes;
  if (!(minutes > 0) || ctx.leaving) return;
  const double limitMs = minutes * 60000;
  const double warnMs = limitMs - std::min(60000.0, limitMs / 2);
  const double idleMs = static_cast<double>(ctx.clock.NowMs() - s.idleSinceMs);
  if (idleMs < warnMs) return;
  CheckGuard guard(ctx);
  if (guard.busy()) return;
  if (idleMs >= limitMs) {
    LogActivity(ctx, "idle");
    EndSessionWith(ctx, s.standalone ? kStandaloneIdleEnd : kIdleEnd, kExitIdle);
  }
  if (!s.idleWarned) {
    s.idleWarned = true;
    WarnCaller(ctx, s.standalone ? kStandaloneIdleWarning : kIdleWarning);
  }
}

}  // namespace freqhaven
