// The one routine through which the door reads what either side types, and
// the press-Enter pause built on it.
#pragma once

#include <cstddef>
#include <string>

#include "door/door_context.h"

namespace freqhaven {

// Caps the line: a caller who types without end must not grow the door
// without end. Keys past it are dropped without an echo, as any other key
// the line cannot take; Backspace and Enter still work.
inline constexpr size_t kLineLimit = 128 * 1024;

// The line typed on either side, up to Enter, letters upper-cased; at most
// `mostLength` characters.
std::string ReadLine(DoorContext& ctx, size_t mostLength = kLineLimit);
void WaitForReturn(DoorContext& ctx);

}  // namespace freqhaven
