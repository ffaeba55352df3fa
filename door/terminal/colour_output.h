#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Decides for the whole session whether the print operations send colour.
void StartSessionClock(DoorContext& ctx);

}  // namespace freqhaven
