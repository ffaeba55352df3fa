// The sysop's keys that act while the door waits for a line: F7 (the
// caller's time) and F10 (chat).
#pragma once

#include <string>

#include "door/door_context.h"

namespace freqhaven {

// True when `key` was one of them and has been served.
bool ServeWaitingKey(DoorContext& ctx, const std::string& key);

// The checks that run while the door waits for a key: the caller's time
// and the idle watch.
void WatchTheWait(DoorContext& ctx);

}  // namespace freqhaven
