#include "door/leaving/leave_door.h"

#include <string>

#include "door/leaving/activity_log.h"
#include "door/terminal/status_line.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

const std::string kBlankRow(80, ' ');

}  // namespace

void ThanksScreen(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  DoorSession& s = ctx.session;
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  PrintText(ctx, kBlankRow);
  // The name is the BBS's: a control byte in it is shown, not sent to act
  // on the caller's terminal.
  PrintLine(ctx, "Thanks " + LogText(s.callerFirstName) + " for using Freqhaven v1.00");
  for (int i = 0; i < 4; ++i) PrintLine(ctx, "");
  WaitForReturn(ctx);
  LeaveDoor(ctx, kExitNormal, LeaveCause::kCallerLeft);
}

void LeaveDoor(DoorContext& ctx, int status, LeaveCause cause) {
  StageScope entry(ctx, kStageLeaveEntry);
  DoorSession& s = ctx.session;
  {
    StageScope pause(ctx, kStageLeavePause);
    // Once only: a goodbye that failed comes back here from the trap.
    if (cause == LeaveCause::kError && !ctx.leaving) WaitForReturn(ctx);
  }
  StageScope screens(ctx, kStageLeave);
  ctx.leaving = true;
  // The press-Enter pause leaves red set; the goodbye screen is red.
  s.currentColour = 1;
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  PrintText(ctx, kBlankRow);
  PrintLine(ctx, s.standalone ? std::string(kStandaloneGoodbye) : "Returning to:   " + s.bbsName);
  PrintLine(ctx, "");
  PrintLine(ctx, std::string(33, ' ') + "Freqhaven 1.00");
  PrintLine(ctx, "");
  s.currentColour = 10;
  PrintText(ctx, "");
  // Everything reaches the caller before the line is given back.
  FlushOutput(ctx);
  if (s.portOpen == kTrue) ctx.line.Close();
  ctx.console.Flush();
  throw DoorExit{status};
}

}  // namespace freqhaven
