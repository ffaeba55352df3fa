#include "door/sysop/watch_message.h"

#include "door/leaving/leave_door.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {

void WarnCaller(DoorContext& ctx, std::string_view text) {
  const SavedPrompt prompt = BreakPrompt(ctx);
  PrintLine(ctx, text);
  // The bell is for the caller's terminal; the sysop's screen would only
  // show its glyph.
  if (ctx.session.IsRemote()) ctx.line.Send("\a");
  ResumePrompt(ctx, prompt);
}

void EndSessionWith(DoorContext& ctx, std::string_view text, int status) {
  BreakPrompt(ctx);
  PrintLine(ctx, text);
  LeaveDoor(ctx, status, LeaveCause::kWatch);
}

}  // namespace freqhaven
