// The sysop's chat with the caller (F10 on the local keyboard): both
// sides type, both see everything; the sysop's Escape ends it.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

inline constexpr int kChatWidth = 79;  // a chat line wraps before column 80

// Runs the chat, then shows again the prompt it interrupted, with what
// the caller had typed. The caller's time does not run meanwhile. Nothing
// in local mode.
void RunSysopChat(DoorContext& ctx);

}  // namespace freqhaven
