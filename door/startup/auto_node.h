// --node=auto: the door takes the lowest free node of its directory itself
// and holds it for the whole session.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// The one line a caller gets when every node is taken.
inline constexpr const char* kNodesBusy = "Sorry, every node is busy. Please call again later.";

// With --node=auto: the lowest node from 1 to FREQHAVEN_NODES that no other
// door holds becomes the session's node. When every one is taken the
// caller is told so and the door ends with kExitNodesBusy. Runs once the
// line is open, before the drop file is read (its reader may use the node).
void TakeAutoNode(DoorContext& ctx);

}  // namespace freqhaven
