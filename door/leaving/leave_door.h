#pragma once

#include "door/door_context.h"

namespace freqhaven {

[[noreturn]] void ThanksScreen(DoorContext& ctx);
[[noreturn]] void LeaveDoor(DoorContext& ctx);

}  // namespace freqhaven
