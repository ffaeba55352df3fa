// The readers of PCBOARD.SYS, CALLINFO.BBS, DORINFOx.DEF and the RBBS
// message file: each parses the bytes of its file into the caller's fields
// of the session. (DOOR32.SYS, DOOR.SYS and CHAIN.TXT have files of their
// own.)
#pragma once

#include "door/door_session.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {

void ParsePcboardSys(const DropFileBytes& file, DoorSession& session);
void ParseCallinfoBbs(const DropFileBytes& file, DoorSession& session);
void ParseDorinfoDef(const DropFileBytes& file, DoorSession& session);
// The record after the node's (nodeRecord) of RBBS's message file.
void ParseRbbsMessageRecord(const DropFileBytes& file, DoorSession& session);

}  // namespace freqhaven
