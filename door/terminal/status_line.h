// The sysop's status line: row 25 of the local screen, below the rows the
// door's output scrolls in. The caller never sees it.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

inline constexpr int kStatusRow = 25;
inline constexpr int kScrollRows = 24;

// Caller's name, program title, node and time on, drawn on the status row;
// the local output goes on where it stood.
void DrawStatusLine(DoorContext& ctx);

}  // namespace freqhaven
