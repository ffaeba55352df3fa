// The login bound of a session without a BBS: a caller who connects and
// never gets as far as the title screen (a silent connection, a scanner, a
// caller who walked away at the name prompt) frees the node after
// FREQHAVEN_LOGIN_SECONDS instead of holding it for ever.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

inline constexpr const char* kLoginTimeUp = "Login time is up. Goodbye.";

// The bound starts now (the connection), for a standalone session.
void StartLoginClock(DoorContext& ctx);

// Past the bound and the title screen not yet shown: kLoginTimeUp on a
// line of its own, the activity log's `login-time`, the line closed and the
// door's end with kExitIdle.
void CheckLoginTime(DoorContext& ctx);

}  // namespace freqhaven
