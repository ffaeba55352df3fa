// The first screen of every session; it goes on to the main menu.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

[[noreturn]] void ShowTitleScreen(DoorContext& ctx);

}  // namespace freqhaven
