// Messages meant for the sysop alone when the door cannot go on: the local
// screen, and standard error when nobody sees the local screen and standard
// error does not lead to the caller.
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

// What the sysop's screen shows is shown again on the terminal's own screen
// once the door has given it back.
void ReportLocally(DoorContext& ctx, std::string_view text);

// A reason the sysop's screen does not show (a logged error), shown on the
// terminal's own screen once the door has given it back; nothing where no
// sysop's screen is drawn.
void ReportAfterTheScreen(DoorContext& ctx, std::string_view text);

// True when standard error is the caller's line (or the terminal the
// caller is on), so that nothing meant for the sysop may go there.
bool StderrIsCallerLine(DoorContext& ctx);

}  // namespace freqhaven
