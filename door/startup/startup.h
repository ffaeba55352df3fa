// The start-up steps the session frame runs between the readers.
#pragma once

#include <string>

#include "door/door_context.h"

namespace freqhaven {

// Port 1 or 2 when the configuration names it exactly; anything else
// (COM0, COM3, com1) opens nothing. Sets portOpen.
void OpenConfiguredPort(DoorContext& ctx);

// A workstation port (COM0) makes the session local: the sysop sees
// "LOCAL WORKSTATION MODE" for a short pause first. Runs right after the
// drop file is read, at the message file's stage.
void AnnounceWorkstationMode(DoorContext& ctx);

// Each word's first letter capital, the letters after it small.
void CapitaliseWords(std::string& text);

}  // namespace freqhaven
