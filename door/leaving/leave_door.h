#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Why the session ends, as far as the leaving screens care.
enum class LeaveCause {
  kCallerLeft,  // choice 5: the thanks screen and its pause came first
  kWatch,       // the caller's time or the idle watch: no pause
  kError,       // the error trap: the press-Enter pause first
};

[[noreturn]] void ThanksScreen(DoorContext& ctx);
// The goodbye screen (after the pause, for `cause` kError), the line given
// back, and the door's end with `status`.
[[noreturn]] void LeaveDoorWith(DoorContext& ctx, int status, LeaveCause cause);
// The error trap's way out: the pause unless the thanks screen showed it,
// and the status of a logged error or of a normal end.
[[noreturn]] void LeaveDoor(DoorContext& ctx);

}  // namespace freqhaven
