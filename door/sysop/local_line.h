// A line the sysop types on the local keyboard alone, echoed on the local
// screen alone (the answer to F7).
#pragma once

#include <string>

#include "door/door_context.h"

namespace freqhaven {

// Ends on Enter; Escape gives an empty line. Backspace erases; function
// keys and other control keys are dropped.
std::string ReadLocalLine(DoorContext& ctx);

}  // namespace freqhaven
