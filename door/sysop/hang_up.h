// The sysop's F8: the caller's line is dropped at once and the door ends
// as on carrier loss, with its own status.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Nothing in local mode; otherwise does not return (DoorExit 7).
void HangUpOnCaller(DoorContext& ctx);

}  // namespace freqhaven
