// The idle watch: a caller who leaves the door waiting for a key is warned
// and then shown out, so nobody holds a node for ever.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// A key came from either side, or a wait for one began: the watch starts
// again.
void NoteKey(DoorContext& ctx);
// A key was typed while the door waits: noted at the next look of the
// watch (the same pass of the wait).
void NoteKeyTyped(DoorContext& ctx);

// While the door waits for a key: the warning a minute before the end
// (half the time when that is shorter), then LeaveDoor without the thanks
// screen and without a pause.
void CheckIdle(DoorContext& ctx);

inline constexpr const char* kIdleWarning = "** ARE YOU STILL THERE? PRESS A KEY OR YOU WILL BE SENT BACK TO THE BBS **";
inline constexpr const char* kIdleEnd = "NO KEY PRESSED - RETURNING YOU TO THE BBS";
// Without a BBS (--standalone) there is none to go back to.
inline constexpr const char* kStandaloneIdleWarning = "** ARE YOU STILL THERE? PRESS A KEY OR YOU WILL BE DISCONNECTED **";
inline constexpr const char* kStandaloneIdleEnd = "NO KEY PRESSED - DISCONNECTING";

}  // namespace freqhaven
