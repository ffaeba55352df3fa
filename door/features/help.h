// One fixed page of help.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

void ShowHelp(DoorContext& ctx);

}  // namespace freqhaven
