#include "door/terminal/line_input.h"

#include <string>

#include "common/ascii_case.h"
#include "door/sysop/snoop_key.h"
#include "door/terminal/dual_output.h"

namespace freqhaven {
namespace {

constexpr int kPauseColour = 26;   // blinking light green
constexpr int kAnswerColour = 1;   // red

}  // namespace

std::string ReadLine(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  DoorSession& s = ctx.session;
  bool remote = s.localMode != 1;
  std::string line;
  if (remote) ctx.line.DiscardInput();
  for (;;) {
    ServeSysopKeys(ctx);
    std::string unit;
    if (ctx.keyboard.KeyWaiting()) {
      // A local key goes first; waiting line characters stay for a later pass.
      unit = ctx.keyboard.ReadKey();
      if (unit == platform::kKeyF9) {
        ToggleSnoop(ctx);
        continue;
      }
    } else if (remote && ctx.line.InputWaiting()) {
      while (ctx.line.InputWaiting()) unit += static_cast<char>(ctx.line.ReadByte());
    } else {
      // Nothing from either side: show what is pending, then sleep in poll().
      FlushOutput(ctx);
      ctx.waiter.Wait(remote, ctx.keyboard.PendingTimeoutMs());
      continue;
    }

    if (unit == "\b") {
      if (!line.empty()) {
        line.pop_back();
        ctx.console.screen().Print(s.localBackspace);
        if (remote) ctx.line.Send(s.remoteBackspace);
      }
      continue;
    }
    if (unit == "\r") return line;
    UpperCaseAscii(unit);
    if (unit > std::string(1, '\x1f')) {
      if (remote) ctx.line.Send(unit);
      ctx.console.screen().Print(unit);
      line += unit;
    }
  }
}

void WaitForReturn(DoorContext& ctx) {
  ctx.session.currentColour = kPauseColour;
  PrintLine(ctx, std::string(19, ' ') + "H i t   R e t u r n   T o   C o n t i n u e ");
  ctx.session.currentColour = kAnswerColour;
  PrintText(ctx, "");
  ReadLine(ctx);
}

}  // namespace freqhaven
