#include "door/startup/auto_node.h"

#include "common/run_error.h"
#include "door/leaving/error_log.h"
#include "door/startup/command_line.h"
#include "door/terminal/dual_output.h"
#include "platform/node_lock.h"
#include "platform/settings.h"

namespace freqhaven {
namespace {

// A lock file in no state to be locked is the sysop's to mend: one entry in
// ERRORS.DOR for each this start passed over, naming it. A log that cannot
// be written does not stop the caller.
void NoteSkippedLockFiles(DoorContext& ctx, const platform::NodeChoice& choice) {
  for (const platform::SkippedLockFile& skipped : choice.skipped) {
    try {
      AppendErrorLog(ctx, kBadFileMode, ctx.stage, skipped.name + " is " + skipped.why);
    } catch (const RunError&) {
      break;
    }
  }
}

}  // namespace

void TakeAutoNode(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.nodeAuto) return;
  const platform::NodeChoice choice = platform::TakeFreeNode(platform::NodeCountSetting());
  NoteSkippedLockFiles(ctx, choice);
  if (choice.node > 0) {
    TakeNodeNumber(s, choice.node);
    return;
  }
  // Before any screen: one plain line, then the line is let go.
  PrintLine(ctx, kNodesBusy);
  FlushOutput(ctx);
  if (s.portOpen == kTrue) ctx.line.Close();
  // No node is this session's: the log says so.
  s.nodeText = "-";
  throw DoorExit{kExitNodesBusy};
}

}  // namespace freqhaven
