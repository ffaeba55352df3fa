// CHAIN.TXT: WWIV's own drop file, one field a line (LF from Unix builds).
#pragma once

#include "door/door_session.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {

// Fills the caller fields of `session` from the file's bytes: callerName
// (line 3, the real name; the alias on line 2 when it is empty), colourMode
// (14, the ANSI flag), minutesLeft (16, seconds left), connectSpeed (20:
// "KB" is a local session; 0 when the remote flag on 15 or the com port on
// 21 is 0), colourCapable and snoopOn. Fewer than 21 lines: error 62; the
// lines after the 21st are not read.
void ParseChainTxt(const DropFileBytes& file, DoorSession& session);

}  // namespace freqhaven
