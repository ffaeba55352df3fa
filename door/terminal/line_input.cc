#include "door/terminal/line_input.h"

#include <string>

#include "door/sysop/idle_watch.h"
#include "door/sysop/snoop_key.h"
#include "door/sysop/time_limit.h"
#include "door/sysop/waiting_keys.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"
#include "door/terminal/serial_port.h"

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
  TypingScope typing(ctx, line);
  NoteKey(ctx);
  if (remote) SerialDiscardInput(ctx);
  for (;;) {
    ServeSysopKeys(ctx);
    WatchTheWait(ctx);
    std::string unit;
    if (ctx.keyboard.KeyWaiting()) {
      // A local key goes first; waiting line characters stay for a later pass.
      unit = ctx.keyboard.ReadKey();
      NoteKey(ctx);
      if (unit == platform::kKeyF9) {
        ToggleSnoop(ctx);
        continue;
      }
      if (ServeWaitingKey(ctx, unit)) continue;
    } else if (remote && SerialInputWaiting(ctx)) {
      while (SerialInputWaiting(ctx)) unit += static_cast<char>(SerialReadByte(ctx));
      if (!TypedBytes(unit).empty()) NoteKey(ctx);
    } else {
      // Nothing from either side: show what is pending, then sleep in poll()
      // (waking each second while the caller's time or idleness is watched).
      FlushOutput(ctx);
      ctx.waiter.Wait(remote, TimeCheckSliceMs(ctx, ctx.keyboard.PendingTimeoutMs()));
      continue;
    }

    if (unit == "\b") {
      if (!line.empty()) {
        line.pop_back();
        ctx.console.screen().Print(s.localBackspace);
        if (remote) SerialSend(ctx, s.remoteBackspace);
      }
      continue;
    }
    if (unit == "\r") return line;
    for (char& c : unit)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (unit > std::string(1, '\x1f')) {
      if (remote) SerialSend(ctx, unit);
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
