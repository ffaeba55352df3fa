// The sysop's F9 snoop key.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

void ToggleSnoop(DoorContext& ctx);

// Runs ToggleSnoop once for every F9 pressed since the last look, and
// hangs up on F8: called between any two steps (every print, every pass
// of ReadLine, pauses).
void ServeKeysThatActAtOnce(DoorContext& ctx);

}  // namespace freqhaven
