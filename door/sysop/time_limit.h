// The caller's time: the limit set up at start-up from the drop file's
// minutes, the warnings and the limit while the session runs, and the
// sysop's F7 that sets a new limit.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// More minutes than a day are not a time left but a broken or "unlimited"
// field: such a session gets no limit.
inline constexpr double kMostMinutesLeft = 1440;

// Seconds on the monotonic clock.
double NowSeconds(DoorContext& ctx);

// At start-up, once localMode is known, the session's clock starts: the
// end (sessionDeadline) and the first warning step (timeWarningMinutes)
// are fixed, with a limit from minutesLeft when the sysop turned the limit
// on, the session is remote and the minutes are sensible; otherwise none.
void StartSessionClock(DoorContext& ctx);

// The warning step and the limit step. At the limit the door leaves
// through LeaveDoor at once, without the thanks screen or a pause.
void CheckCallerTime(DoorContext& ctx);

// The limit is on and the caller's end has passed (the step above has yet
// to act on it).
bool CallerTimeIsUp(DoorContext& ctx);

// How long a wait may sleep so that the checks run at least once a second
// while a limit, the idle watch or the login bound is on; `waitMs` -1 is a wait without end.
int TimeCheckSliceMs(DoorContext& ctx, int waitMs);

// The whole minutes left: 0 without a limit, never below 0.
double WholeMinutesLeft(DoorContext& ctx);

// The caller's end moves later by `seconds` (the length of a chat).
void FreezeCallerTime(DoorContext& ctx, double seconds);

// F7: asks the sysop on the local screen for the minutes the caller has,
// tells the caller, and sets the new end; an empty answer changes nothing.
void ChangeCallerTime(DoorContext& ctx);

}  // namespace freqhaven
