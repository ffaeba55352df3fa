/*
 * Holds the caller's time as one absolute deadline in seconds on the door's clock.
 * StartSessionClock sets it, CheckCallerTime warns and ends the session by it, and
 * FreezeCallerTime and ChangeCallerTime move it. StartSessionClock has to run first, since the
 * others read the fields it fills.
 */
#include "door/sysop/time_limit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/numeric.h"
#include "door/leaving/activity_log.h"
#include "door/sysop/check_guard.h"
#include "door/sysop/local_line.h"
#include "door/sysop/watch_message.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {
namespace {

constexpr int kCheckSliceMs = 1000;
constexpr double kWarningSeconds = 180;
// Higher than any count a first warning can show (2), so that warning always passes the test
// against the last one shown.
constexpr int kWarningFloor = 5;
// The most minutes F7 takes for the new end (a year): enough for any
// session, and far from an overflow.
constexpr double kMostNewMinutes = 60 * 24 * 365;

}  // namespace

double NowSeconds(DoorContext& ctx) { return static_cast<double>(ctx.clock.NowMs()) / 1000.0; }

void StartSessionClock(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  s.timeWarningMinutes = kWarningFloor;
  s.timeLimitExceeded = false;
  s.timeLimitOn = 0;
  s.sessionDeadline = NowSeconds(ctx);
  const double minutes = s.minutesLeft;
  // Missing, not positive, absurd or not a number: no end, and no limit.
  if (!(minutes > 0 && minutes <= kMostMinutesLeft)) return;
  // The end is known even when it is not enforced: the sysop's time change
  // offers the caller's real minutes.
  s.sessionDeadline += 60 * minutes;
  if (ctx.settings.timeLimit && s.IsRemote()) s.timeLimitOn = 1;
}

void CheckCallerTime(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (s.timeLimitOn != 1 || s.timeLimitExceeded || ctx.leaving) return;
  CheckGuard guard(ctx);
  if (guard.busy()) return;
  const double now = NowSeconds(ctx);
  if (now > s.sessionDeadline) {
    s.timeLimitExceeded = true;
    LogActivity(ctx, "time-limit");
    EndSessionWith(ctx, "TIME LIMIT EXCEEDED!", kExitTimeLimit);
  }
  // Warnings need less than 180 s left, and each must show fewer whole minutes than the last. At
  // 170 s left it is 2, later 1, and under a minute 0; further looks within the same minute stay
  // silent.
  if (now <= s.sessionDeadline - kWarningSeconds) return;
  const double left = std::floor((s.sessionDeadline - now) / 60);
  if (left >= s.timeWarningMinutes) return;
  s.timeWarningMinutes = static_cast<int>(left);
  WarnCaller(ctx, "** YOU HAVE" + NumberText(left) + " MINUTES REMAINING!! **");
}

// The same test as in CheckCallerTime, but it only answers: nothing is printed, logged or changed.
bool CallerTimeIsUp(DoorContext& ctx) {
  const DoorSession& s = ctx.session;
  return s.timeLimitOn == 1 && !s.timeLimitExceeded && !ctx.leaving && NowSeconds(ctx) > s.sessionDeadline;
}

// A long wait is cut up so that the checks run about once a second: 5000 becomes 1000, 250 stays
// 250. A negative wait also becomes 1000, where a plain minimum would keep it negative.
int TimeCheckSliceMs(DoorContext& ctx, int waitMs) {
  const bool watched =
      ctx.session.timeLimitOn == 1 || ctx.settings.idleMinutes > 0 || ctx.session.loginDeadlineMs > 0;
  if (!watched) return waitMs;
  return waitMs < 0 ? kCheckSliceMs : std::min(waitMs, kCheckSliceMs);
}

double WholeMinutesLeft(DoorContext& ctx) {
  const DoorSession& s = ctx.session;
  return std::max(0.0, std::floor((s.sessionDeadline - NowSeconds(ctx)) / 60));
}

// Moves the deadline by the time taken: a chat of 90 s puts the end 90 s later.
void FreezeCallerTime(DoorContext& ctx, double seconds) {
  if (seconds > 0) ctx.session.sessionDeadline += seconds;
}

void ChangeCallerTime(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.IsRemote()) return;
  const SavedPrompt prompt = BreakPrompt(ctx, /*localOnly=*/true);
  ctx.console.screen().Print("Minutes till user forced off? [" + NumberText(WholeMinutesLeft(ctx)) + " ] ");
  const std::string answer = ReadLocalLine(ctx);
  ctx.console.screen().Print("\r\n");
  if (answer.empty()) {
    ResumePrompt(ctx, prompt, /*localOnly=*/true);
    return;
  }
  // The caller's side of the prompt line is ended before the news.
  if (prompt.broken && s.IsRemote()) ctx.line.Send("\r\n");
  ctx.openLine.clear();
  const double n = NumericValue(answer);
  PrintLine(ctx, "YOU MUST BE OFF in" + NumberText(n) + " minutes!");
  PrintLine(ctx, "Please complete what you are doing within that time");
  PrintLine(ctx, "");
  s.timeLimitOn = 1;
  s.timeLimitExceeded = false;
  // An answer of 10 puts the end 600 s from now, and a negative one counts as 0. NaN needs its own
  // case because clamp would hand it back and no comparison with the deadline would then hold.
  s.sessionDeadline = NowSeconds(ctx) + 60 * (std::isnan(n) ? 0 : std::clamp(n, 0.0, kMostNewMinutes));
  LogTimeChange(ctx, n);
  // Lets the warnings count down afresh toward the new end.
  if (s.timeWarningMinutes < kWarningFloor) s.timeWarningMinutes = kWarningFloor;
  ResumePrompt(ctx, prompt);
}

}  // namespace freqhaven
