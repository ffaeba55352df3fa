#include "door/terminal/line_input.h"

#include <string>
#include <string_view>

#include "common/ascii_case.h"
#include "door/sysop/idle_watch.h"
#include "door/sysop/snoop_key.h"
#include "door/sysop/time_limit.h"
#include "door/sysop/waiting_keys.h"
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
  NoteKey(ctx);
  if (remote) ctx.line.DiscardInput();
  for (;;) {
    ServeSysopKeys(ctx);
    WatchTheWait(ctx);
    if (ctx.keyboard.KeyWaiting()) {
      // A local key goes first; waiting line characters stay for a later pass.
      std::string key = ctx.keyboard.ReadKey();
      NoteKey(ctx);
      if (key == platform::kKeyF9) {
        ToggleSnoop(ctx);
        continue;
      }
      if (ServeWaitingKey(ctx, key)) continue;
      if (TakeKey(ctx, key, key == "\b", line)) return line;
    } else if (remote && ctx.line.InputWaiting()) {
      std::string read;
      while (ctx.line.InputWaiting()) read += static_cast<char>(ctx.line.ReadByte());
      if (!TypedBytes(read).empty()) NoteKey(ctx);
      // The caller's keys one at a time: today's terminals send DEL for
      // Backspace. After the Enter, the rest of the read is type-ahead,
      // lost as the next line input would lose it.
      std::string_view rest = read;
      while (!rest.empty()) {
        const size_t length = CallerKeyLength(rest);
        const std::string key(rest.substr(0, length));
        rest.remove_prefix(length);
        if (TakeKey(ctx, key, key == "\b" || key == "\x7f", line)) return line;
      }
    } else {
      // Nothing from either side: show what is pending, then sleep in poll()
      // (waking each second while the caller's time or idleness is watched).
      FlushOutput(ctx);
      ctx.waiter.Wait(remote, TimeCheckSliceMs(ctx, ctx.keyboard.PendingTimeoutMs()));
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
