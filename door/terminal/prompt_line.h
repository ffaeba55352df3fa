// The prompt a caller is typing at, kept so that it can be shown again
// after something stood in its way: a time warning, a sysop's chat, the
// sysop's time change.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.h"

namespace freqhaven {

struct SavedPrompt {
  std::vector<PrintedPiece> openLine;
  std::vector<PrintedPiece> lastLine;
  std::string typed;
  bool typing = false;  // ReadLine was waiting
  bool broken = false;  // a line end was put after the open line
  int colour = 0;
  int background = 0;
};

// Ends the open line (on the local screen, and on the caller's unless
// `localOnly`) so that a message can stand on a line of its own.
SavedPrompt BreakPrompt(DoorContext& ctx, bool localOnly = false);

// Shows again what was on the open line and, while ReadLine waits, the
// typed text after it; a pause with nothing on the open line gets its
// prompt line (the line printed last) back first. The colours go back to
// what they were.
void ResumePrompt(DoorContext& ctx, const SavedPrompt& prompt, bool localOnly = false);

// Marks the line ReadLine builds while it lives, for BreakPrompt.
class TypingScope {
 public:
  TypingScope(DoorContext& ctx, const std::string& line) : ctx_(ctx), saved_(ctx.typing) { ctx.typing = &line; }
  ~TypingScope() { ctx_.typing = saved_; }
  TypingScope(const TypingScope&) = delete;
  TypingScope& operator=(const TypingScope&) = delete;

 private:
  DoorContext& ctx_;
  const std::string* saved_;
};

}  // namespace freqhaven
