// The one wait for a key from either side. Every reader of keys (ReadLine
// and the pause on it, the sysop's own line, the chat) takes them here, and
// the door's waits for no key (its fixed pauses, the charset probe) wait
// here too: on each pass the sysop's keys that act at once (F8, F9) are
// served and the session's watches look in, output is flushed before it
// sleeps, and the sleep is poll() on the keyboard, the line and the signals.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "door/door_context.h"

namespace freqhaven {

// A key from either side: a character (8 erases on both sides, 13 is
// Enter) or a function or cursor key; `key.typed` is false for what the
// caller's terminal sent by itself. No text is made for a caller's key,
// so a flood costs little per byte.
struct TakenKey {
  bool local = false;  // from the sysop's keyboard
  platform::Key key;
  // The key unit of platform/local_keyboard.h.
  std::string Unit() const { return key.Unit(); }
  bool Is(char c) const { return !key.function() && key.byte == static_cast<unsigned char>(c); }
};

struct KeyWait {
  // The caller's line too (never in local mode).
  bool fromCaller = true;
  // A wait for a line: the idle watch looks in on every pass, every key
  // typed is told to the watch (KeyTyped), and the sysop's F7 and F10 act
  // (F8 and F9 act in every wait).
  bool lineWait = true;
  // The caller's time is looked at on every pass (not while it stands
  // still, in the chat and the sysop's own line).
  bool timed = true;
  // Also ends the wait, with no key: `extraFd` readable or hung up (a
  // child's pipe), or `done` true (looked at on every pass and at least
  // once a second; a child's end, SIGCHLD, wakes the wait).
  int extraFd = -1;
  std::function<bool()> done{};
  // How often `done` is looked at when nothing wakes the wait.
  int doneLookMs = 1000;
  // The sysop's keys are taken (F8 and F9 act in any case): off, the
  // others stay for the next reader.
  bool sysopKeys = true;
  // The caller's line watched for bytes that `done` reads itself, not as
  // keys (the charset probe's answer); with fromCaller off.
  bool callerBytes = false;
  // Also ends the wait, with no key, at this time of the door's clock
  // (-1: none); what is pending is shown first.
  long long deadlineMs = -1;
};

// The next key; a caller's control character other than Erase and Enter
// is dropped (no reader has a use for one). None when `how.done` said so
// or at `how.deadlineMs`; with `how.extraFd` and no `done`, also after any
// wake-up (look at the descriptor, then wait again).
std::optional<TakenKey> NextKey(DoorContext& ctx, const KeyWait& how = {});

// A fixed pause of the door: the sysop's F8 and F9, the caller's time and
// the watches act through it, and output is shown; no key is taken.
void DoorPause(DoorContext& ctx, int milliseconds);

// Drops the caller's type-ahead: what the line holds and keys decoded but
// not taken. A sequence begun stays held, so its rest is never text.
void DiscardCallerKeys(DoorContext& ctx);

}  // namespace freqhaven
