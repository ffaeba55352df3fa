// What the DOOR32.SYS and DOOR.SYS readers share: the node number a drop
// file carries, the minutes left it gives.
#pragma once

#include <string_view>

#include "door/door_session.h"

namespace freqhaven {

// The drop file's node number, used when the command line gave none: a
// whole number from 1 to kMaxDropFileNode, anything else is ignored.
void TakeDropFileNode(DoorSession& session, std::string_view text);
inline constexpr double kMaxDropFileNode = 65535;

// Minutes left as a drop file gives them: 0 (no limit) for none, zero or
// less; capped so that no timer built from it can overflow (writers put
// 32719 and more there for "unlimited").
double MinutesLeftOf(double minutes);
inline constexpr double kMaxMinutesLeft = 99999;

}  // namespace freqhaven
