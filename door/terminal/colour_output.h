// The colour switch: whether the print operations send ANSI colour.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Decides once for the whole session, from the caller's colour mode (2 is
// ANSI colour), whether the print operations send colour: ansiColourOn.
void ChooseColourOutput(DoorContext& ctx);

}  // namespace freqhaven
