#pragma once

#include "door/door_context.h"

namespace freqhaven {

// The goodbye screen's line without a BBS (--standalone), where a BBS's
// shows "Returning to:   " and the BBS's name.
inline constexpr const char* kStandaloneGoodbye = "Thanks for calling. Goodbye!";

// Why the session ends, as far as the leaving screens care.
enum class LeaveCause {
  kCallerLeft,  // choice 5: the thanks screen and its pause came first
  kWatch,       // the caller's time or the idle watch: no pause
  kError,       // the error trap: the press-Enter pause first
};

// The thanks screen and its pause, then LeaveDoor with a normal end.
[[noreturn]] void ThanksScreen(DoorContext& ctx);
// The goodbye screen (after the pause, for `cause` kError), the line given
// back, and the door's end with `status`. The pause is never shown twice:
// when a goodbye screen already begun failed and the trap sends the
// session here again, it goes straight to the screens.
[[noreturn]] void LeaveDoor(DoorContext& ctx, int status, LeaveCause cause);

}  // namespace freqhaven
