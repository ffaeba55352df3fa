// DOOR.SYS: the 52-line form, or the 31-line form (with or without 21
// blank lines after it).
#pragma once

#include "door/door_session.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {

// Fills the caller fields of `session` from the file's bytes: callerName
// (line 10), connectSpeed (line 2, or 0 when line 1 is COM0:), colourMode
// (20), colourCapable, snoopOn, minutesLeft (19, else 18 in seconds) and
// the node (4) when the command line gave none. Fewer than 31 lines:
// error 62; lines after the 31st are not read.
void ParseDoorSys(const DropFileBytes& file, DoorSession& session);

}  // namespace freqhaven
