// DOOR32.SYS: eleven text lines, what today's BBS packages write for a door.
#pragma once

#include "door/door_session.h"
#include "door/startup/drop_file_text.h"

namespace freqhaven {

// Fills the caller fields of `session` from the file's bytes: callerName
// (line 6), connectSpeed (3), colourMode (10), colourCapable, snoopOn,
// minutesLeft (9), the node (11) when the command line gave none, and the
// caller's line as the BBS left it (door32CommType, door32Handle: lines 1
// and 2). Fewer than eleven lines: error 62.
void ParseDoor32Sys(const DropFileBytes& file, DoorSession& session);

}  // namespace freqhaven
