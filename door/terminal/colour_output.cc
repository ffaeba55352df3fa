/*
 * Sets the switch that PrintLine and PrintText read before sending colour.
 */
#include "door/terminal/colour_output.h"

namespace freqhaven {

void ChooseColourOutput(DoorContext& ctx) { ctx.session.ansiColourOn = ctx.session.colourMode == 2 ? 1 : 0; }

}  // namespace freqhaven
