#include "door/startup/auto_node.h"

#include "door/startup/command_line.h"
#include "door/terminal/dual_output.h"
#include "platform/node_lock.h"
#include "platform/settings.h"

namespace freqhaven {

void TakeAutoNode(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.nodeAuto) return;
  const int node = platform::TakeFreeNode(platform::NodeCountSetting());
  if (node > 0) {
    TakeNodeNumber(s, node);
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
