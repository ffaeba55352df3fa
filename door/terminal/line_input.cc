#include "door/terminal/line_input.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "door/terminal/caller_keys.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {
namespace {

constexpr int kPauseColour = 26;   // blinking light green
constexpr int kAnswerColour = 1;   // red

// Takes one key into `line`: a backspace erases on both screens, a key
// that starts with a printable character is echoed and kept, any other is
// dropped. True on Enter.
bool TakeKey(DoorContext& ctx, std::string key, bool isBackspace, std::string& line) {
  const DoorSession& s = ctx.session;
  const bool remote = s.localMode != 1;
  if (isBackspace) {
    if (!line.empty()) {
      line.pop_back();
      ctx.console.screen().Print(s.localBackspace);
      if (remote) ctx.line.Send(s.remoteBackspace);
    }
    return false;
  }
  if (key == "\r") return true;
  UpperCaseAscii(key);
  if (key > std::string(1, '\x1f')) {
    if (remote) ctx.line.Send(key);
    ctx.console.screen().Print(key);
    line += key;
  }
  return false;
}

}  // namespace

std::string ReadLine(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  bool remote = ctx.session.localMode != 1;
  std::string line;
  TypingScope typing(ctx, line);
  SessionWatch& watch = *ctx.watch;
  watch.WaitBegins(ctx);
  if (remote) ctx.line.DiscardInput();
  for (;;) {
    watch.ServeSysopKeys(ctx);
    watch.Waiting(ctx, /*forKey=*/true);
    if (ctx.keyboard.KeyWaiting()) {
      // A local key goes first; waiting line characters stay for a later pass.
      std::string key = ctx.keyboard.ReadKey();
      watch.KeyTyped(ctx);
      if (watch.ServeSysopKey(ctx, key)) continue;
      if (TakeKey(ctx, key, key == "\b", line)) return line;
    } else if (remote && ctx.line.InputWaiting()) {
      // At most a bufferful: under a flood the watches still run between
      // two takes.
      const std::string read = ctx.line.TakeInput();
      // The caller's keys one at a time: today's terminals send DEL for
      // Backspace. After the Enter, the rest of the read is type-ahead,
      // lost as the next line input would lose it. A key inside what the
      // terminal sent by itself (a reply to a query) was not typed.
      const std::vector<bool> typed = TypedKeyStarts(read);
      for (size_t at = 0; at < read.size();) {
        const size_t length = CallerKeyLength(std::string_view(read).substr(at));
        const std::string key = read.substr(at, length);
        if (typed[at]) watch.KeyTyped(ctx);
        at += length;
        if (TakeKey(ctx, key, key == "\b" || key == "\x7f", line)) return line;
      }
    } else {
      // Nothing from either side: show what is pending, then sleep in poll()
      // (waking each second while the caller's time or idleness is watched).
      FlushOutput(ctx);
      ctx.waiter.Wait(remote, watch.WaitSliceMs(ctx, ctx.keyboard.PendingTimeoutMs()));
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
