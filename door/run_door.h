// The frame of one session: start-up, the title screen, the main menu and
// leaving, with the error trap around it.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.h"

namespace freqhaven {

// Returns the exit status (kExit...). Carrier loss is returned as
// kExitCarrierLost.
int RunDoor(DoorContext& ctx, const std::vector<std::string>& args);

}  // namespace freqhaven
