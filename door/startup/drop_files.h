// The BBS drop-file readers and their common completion.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

void ReadDropFile(DoorContext& ctx);
void ReadPcboardSys(DoorContext& ctx);
void ReadCallinfoBbs(DoorContext& ctx);
void ReadDorinfoDef(DoorContext& ctx);
void ReadRbbsMessageRecord(DoorContext& ctx);
void ReadDoor32Sys(DoorContext& ctx);
void ReadDoorSys(DoorContext& ctx);
void CompleteCallerFields(DoorContext& ctx);

}  // namespace freqhaven
