// One fixed page of help.
#include "door/features/help.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"

namespace freqhaven {

// Prints one fixed help page and holds it until the caller presses Enter. The form feed clears the
// screen without a line end of its own. The session's current colour applies to the prints that
// follow it, so each change must come before its lines.
void ShowHelp(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  ctx.session.currentColour = 3;
  PrintLine(ctx, kFormFeed);
  PrintLine(ctx, "");
  PrintLine(ctx, "Freqhaven is very simple and straight-forward to use.");
  PrintLine(ctx, "");
  PrintLine(ctx, "1)     Any frequencies that you as a user enter into Freqhaven will NOT be");
  PrintLine(ctx, "       in the sorted order that the rest are.  The freqs are sorted when you");
  PrintLine(ctx, "       enter the door.");
  PrintLine(ctx, "");
  PrintLine(ctx, "2)     Xmodem, Ymodem, and Zmodem are the ONLY protocols supported for");
  PrintLine(ctx, "       the downloading of the data file.");
  for (int i = 0; i < 5; ++i) PrintLine(ctx, "");
  ctx.session.currentColour = 1;
  PrintLine(ctx, "");
  WaitForReturn(ctx);
}

}  // namespace freqhaven
