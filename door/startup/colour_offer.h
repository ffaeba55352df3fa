// The offer of colour at start-up to a caller whose BBS setting is plain
// text but whose line can carry colour (FREQHAVEN_COLOUR_OFFER=on).
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Before the title screen. "Y" turns colour on for the rest of the
// session; any other answer keeps the caller's own setting.
void OfferColour(DoorContext& ctx);

}  // namespace freqhaven
