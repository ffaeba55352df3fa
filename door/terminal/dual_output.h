// Everything the door shows goes to the sysop's local screen and to the
// caller's line at once, with ANSI colour in colour mode.
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

inline const std::string kFormFeed = "\f";

// Fills pcColourOfAnsi: entry i is i with bits 0 and 2 exchanged.
void FillColourTable(DoorSession& session);

void PrintLine(DoorContext& ctx, std::string_view text);
void PrintText(DoorContext& ctx, std::string_view text);
void EmitColour(DoorContext& ctx);

// One line on the local screen only, in whatever colour is there: the
// sysop's messages ("LOCAL WORKSTATION MODE", the error trap's lines).
void LocalPrintLine(DoorContext& ctx, std::string_view text);

// Hands every buffered byte to both screens: before every wait for input,
// every pause, every child program and every exit.
void FlushOutput(DoorContext& ctx);

}  // namespace freqhaven
