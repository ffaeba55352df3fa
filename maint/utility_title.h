// havensort's title: the door's title picture with the utility's own
// spacing and shaded-square colours, and nothing after the tag line.
#pragma once

#include "maint/console_writer.h"

namespace freqhaven {

void DrawUtilityTitle(ConsoleWriter& console);

}  // namespace freqhaven
