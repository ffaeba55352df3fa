// A drop file named on the command line: its kind comes from its name.
#pragma once

#include <string>

#include "door/door_session.h"

namespace freqhaven {

// The BBS type that the name of the file at `path` tells, without regard
// to case: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS, PCBOARD.SYS
// (its version still from freqhaven.cfg's keyword) or CHAIN.TXT. False for
// any other name, which leaves the session's type as the keyword chose it.
bool SelectBbsTypeByName(DoorSession& session, const std::string& path);

// A drop file given on the command line replaces line 5 of freqhaven.cfg,
// kept exactly as given (never upper-cased), and its name decides the
// reader. Nothing changes without one.
void TakeCommandLineDropFile(DoorSession& session);

}  // namespace freqhaven
