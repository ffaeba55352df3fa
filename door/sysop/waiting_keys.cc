/*
 * Passes F10 to the chat and F7 to the time change, and makes the checks of a wait.
 */
#include "door/sysop/waiting_keys.h"

#include "door/sysop/idle_watch.h"
#include "door/sysop/sysop_chat.h"
#include "door/sysop/time_limit.h"

namespace freqhaven {

bool ServeWaitingKey(DoorContext& ctx, const std::string& key) {
  if (key == platform::kKeyF10) {
    RunSysopChat(ctx);
  } else if (key == platform::kKeyF7) {
    ChangeCallerTime(ctx);
  } else {
    return false;
  }
  NoteKey(ctx);
  return true;
}

void WatchTheWait(DoorContext& ctx) {
  // At the limit this does not return, so the idle check is not reached.
  CheckCallerTime(ctx);
  CheckIdle(ctx);
}

}  // namespace freqhaven
