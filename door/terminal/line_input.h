// The one routine through which the door reads what either side types, and
// the press-Enter pause built on it.
#pragma once

#include <string>

#include "door/door_context.h"

namespace freqhaven {

std::string ReadLine(DoorContext& ctx);
void WaitForReturn(DoorContext& ctx);

}  // namespace freqhaven
