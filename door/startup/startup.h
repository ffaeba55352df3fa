// Start-up: the command line, freqhaven.cfg, the BBS type, the caller's
// line; then the drop file and the title screen.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.h"

namespace freqhaven {

// The command-line tail as the door takes it: arguments joined by single
// blanks, upper-cased, leading blanks removed.
std::string CommandLineTail(const std::vector<std::string>& args);
// Fills nodeGiven, nodeRecord, nodeText and lockedSpeed from the tail.
void ReadCommandLine(DoorSession& session, const std::string& tail);
// Reads freqhaven.cfg from the current directory (stage 1001).
void ReadConfiguration(DoorContext& ctx);
void SelectBbsType(DoorSession& session);
void CapitaliseWords(std::string& text);

// The whole run of one session: start-up, title screen, main menu, leaving,
// with the error trap around it. Returns the exit status (kExit...).
// Carrier loss is returned as kExitCarrierLost.
int RunDoor(DoorContext& ctx, const std::vector<std::string>& args);

}  // namespace freqhaven
