#include "door/sysop/sysop_watch.h"

#include "door/sysop/idle_watch.h"
#include "door/sysop/login_watch.h"
#include "door/sysop/snoop_key.h"
#include "door/sysop/sysop_chat.h"
#include "door/sysop/time_limit.h"

namespace freqhaven {
namespace {

class Watch : public SessionWatch {
 public:
  void ServeSysopKeys(DoorContext& ctx) override { ServeKeysThatActAtOnce(ctx); }

  // F9 toggles the snoop display; F7 (the caller's time) and F10 (chat)
  // act while the door waits for a line.
  bool ServeSysopKeys(DoorContext& ctx, const std::string& key, bool lineWait) override {
    if (key == platform::kKeyF9) {
      ToggleSnoop(ctx);
      return true;
    }
    if (!lineWait) return false;
    if (key == platform::kKeyF10) {
      RunSysopChat(ctx);
    } else if (key == platform::kKeyF7) {
      ChangeCallerTime(ctx);
    } else {
      return false;
    }
    // The time the sysop took is no caller's idleness.
    NoteKey(ctx);
    return true;
  }

  void WaitBegins(DoorContext& ctx) override { NoteKey(ctx); }

  void Waiting(DoorContext& ctx, bool forKey) override {
    CheckLoginTime(ctx);
    CheckCallerTime(ctx);
    if (forKey) CheckIdle(ctx);
  }

  int WaitSliceMs(DoorContext& ctx, int waitMs) override { return TimeCheckSliceMs(ctx, waitMs); }

  void KeyTyped(DoorContext& ctx) override { NoteKeyTyped(ctx); }

  // A warning due stands at the top of the new screen, where the caller
  // sees it.
  void NewScreen(DoorContext& ctx) override { CheckCallerTime(ctx); }

  // F7 and F10 wait for the door to wait for a key; F8 and F9 act now.
  void OutputWaits(DoorContext& ctx) override {
    ServeKeysThatActAtOnce(ctx);
    CheckLoginTime(ctx);
    CheckCallerTime(ctx);
  }
};

}  // namespace

SessionWatch& SysopWatch() {
  static Watch watch;
  return watch;
}

}  // namespace freqhaven
