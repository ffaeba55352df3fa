// DOOR32.SYS: eleven text lines, what today's BBS packages write for a door.
#pragma once

#include <string>

#include "door/door_session.h"
#include "door/startup/drop_file_io.h"
#include "platform/settings.h"

namespace freqhaven {

// Fills the caller fields of `session` from the file's bytes: callerName
// (line 6), connectSpeed (3), colourMode (10), colourCapable, snoopOn,
// minutesLeft (9), the node (11) when the command line gave none, and the
// caller's line as the BBS left it (door32CommType, door32Handle: lines 1
// and 2; door32Software, the package that wrote the file: line 4).
// Fewer than eleven lines: error 62.
void ParseDoor32Sys(const DropFileBytes& file, DoorSession& session);

// Whether the socket DOOR32.SYS names is raw: so set, or, left to the door,
// when the package on line 4 (`software`) keeps the caller's telnet for its
// doors and hands them a socket of its own (Synchronet, any case).
bool Door32SocketIsRaw(platform::Door32Socket setting, const std::string& software);

}  // namespace freqhaven
