// The door's command line: the node number and a locked line speed.
#pragma once

#include <string>
#include <vector>

#include "door/door_session.h"

namespace freqhaven {

// The command-line tail as the door takes it: arguments joined by single
// blanks, upper-cased, leading blanks removed.
std::string CommandLineTail(const std::vector<std::string>& args);
// Fills nodeGiven, nodeRecord, nodeText and lockedSpeed from the tail.
void ReadCommandLine(DoorSession& session, const std::string& tail);

}  // namespace freqhaven
