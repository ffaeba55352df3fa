#include "door/startup/charset_probe.h"

#include <string>

#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/late_charset.h"
#include "platform/settings.h"

namespace freqhaven {
namespace {

// What is kept of a terminal's bytes while the answer is awaited.
constexpr size_t kMostReplyBytes = 64;
// How often the line is looked at for the answer when nothing wakes the wait.
constexpr int kAnswerLookMs = 100;

}  // namespace

int ReportedColumn(std::string_view reply) {
  for (size_t at = reply.find("\x1b["); at != std::string_view::npos; at = reply.find("\x1b[", at + 1)) {
    const int column = platform::CursorReportColumn(reply.substr(at));
    if (column > 0) return column;
  }
  return 0;
}

void ProbeCallerCharset(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (s.portOpen != kTrue || s.localMode == 1 || !platform::CallerCharsetAutoSetting(s.standalone)) return;
  FlushOutput(ctx);
  ctx.line.DiscardInput();
  ctx.line.Send(kCharsetProbe);
  ctx.line.Flush();
  std::string reply;
  int column = 0;
  // The answer is read as bytes, not keys: the door's one wait watches
  // the line for them, the sysop's F8 and F9 act, and no key is taken.
  NextKey(ctx, {.fromCaller = false,
                .lineWait = false,
                .timed = false,
                .done =
                    [&] {
                      while (ctx.line.InputWaiting()) {
                        reply += static_cast<char>(ctx.line.ReadByte());
                        // Keys typed meanwhile are not kept; a report is short.
                        if (reply.size() > kMostReplyBytes) reply.erase(0, reply.size() - kMostReplyBytes / 2);
                      }
                      column = ReportedColumn(reply);
                      return column > 0;
                    },
                .doneLookMs = kAnswerLookMs,
                .sysopKeys = false,
                .callerBytes = true,
                .deadlineMs = ctx.clock.NowMs() + kCharsetProbeWaitMs});
  // Goes with the first screen: one write fewer.
  ctx.line.Send(kCharsetProbeClear);
  // One column from the first: the two bytes made one glyph.
  UseReportedCharset(ctx, column);
  s.charsetAnswerLate = column == 0;
}

}  // namespace freqhaven
