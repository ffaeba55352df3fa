#include "door/startup/charset_probe.h"

#include <algorithm>
#include <string>

#include "door/terminal/dual_output.h"
#include "door/terminal/late_charset.h"
#include "platform/settings.h"

namespace freqhaven {
namespace {

// What is kept of a terminal's bytes while the answer is awaited.
constexpr size_t kMostReplyBytes = 64;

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
  const long long deadline = ctx.clock.NowMs() + kCharsetProbeWaitMs;
  for (;;) {
    ctx.watch->ServeSysopKeys(ctx);
    while (ctx.line.InputWaiting()) {
      reply += static_cast<char>(ctx.line.ReadByte());
      // Keys typed meanwhile are not kept; a report is short.
      if (reply.size() > kMostReplyBytes) reply.erase(0, reply.size() - kMostReplyBytes / 2);
    }
    column = ReportedColumn(reply);
    const long long left = deadline - ctx.clock.NowMs();
    if (column > 0 || left <= 0) break;
    ctx.waiter.Wait(/*watchLine=*/true, static_cast<int>(std::min<long long>(left, 100)));
  }
  // Goes with the first screen: one write fewer.
  ctx.line.Send(kCharsetProbeClear);
  // One column from the first: the two bytes made one glyph.
  UseReportedCharset(ctx, column);
  s.charsetAnswerLate = column == 0;
}

}  // namespace freqhaven
