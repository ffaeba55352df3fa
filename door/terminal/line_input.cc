#include "door/terminal/line_input.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {
namespace {

constexpr int kPauseColour = 26;   // blinking light green
constexpr int kAnswerColour = 1;   // red

// Adds one key to `line`: a backspace erases on both screens, a printable
// character is echoed and kept while the line has room, any other key is
// dropped. True on Enter.
bool AddToLine(DoorContext& ctx, const TakenKey& taken, size_t mostLength, std::string& line) {
  const DoorSession& s = ctx.session;
  const bool remote = s.IsRemote();
  if (taken.Is('\b')) {
    if (!line.empty()) {
      line.pop_back();
      ctx.console.screen().Print(s.localBackspace);
      if (remote) ctx.line.Send(s.remoteBackspace);
    }
    return false;
  }
  if (taken.Is('\r')) return true;
  if (taken.key.function() || taken.key.byte < 32 || line.size() >= mostLength) return false;
  const char c = UpperAscii(static_cast<char>(taken.key.byte));
  const std::string_view echo(&c, 1);
  if (remote) ctx.line.Send(echo);
  ctx.console.screen().Print(echo);
  line += c;
  return false;
}

}  // namespace

std::string ReadLine(DoorContext& ctx, size_t mostLength) {
  StageScope stage(ctx, kStageFeatures);
  std::string line;
  TypingScope typing(ctx, line);
  SessionWatch& watch = *ctx.watch;
  watch.WaitBegins(ctx);
  // Type-ahead from the caller is lost; the sysop's stays.
  if (ctx.session.IsRemote()) DiscardCallerKeys(ctx);
  const KeyWait wait;
  for (;;) {
    // The caller's keys one at a time, however many came in one read;
    // after the Enter the rest is type-ahead, lost as the next line input
    // loses it.
    if (AddToLine(ctx, *NextKey(ctx, wait), mostLength, line)) return line;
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
