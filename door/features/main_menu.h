// The door's central loop: the record count, the five choices.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

[[noreturn]] void RunMainMenu(DoorContext& ctx);

}  // namespace freqhaven
