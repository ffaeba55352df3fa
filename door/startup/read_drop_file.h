// Start-up's reading of the drop file the configuration names.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Chooses the reader, reads the file at its stage (found without regard to
// case; missing: error 53) and has it parsed, then completes the caller's
// fields.
void ReadDropFile(DoorContext& ctx);

}  // namespace freqhaven
