// What the time and idle watches say to the caller: a warning over the
// prompt the caller is typing at, or the last line before the door leaves.
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

// `text` on a line of its own on both screens, the bell for a remote
// caller, then the interrupted prompt again.
void WarnCaller(DoorContext& ctx, std::string_view text);

// `text` on a line of its own, then the goodbye screen without a pause;
// the door ends with `status`.
[[noreturn]] void EndSessionWith(DoorContext& ctx, std::string_view text, int status);

}  // namespace freqhaven
