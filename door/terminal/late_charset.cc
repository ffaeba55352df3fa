#include "door/terminal/late_charset.h"

#include <string>

#include "door/terminal/dual_output.h"
#include "door/terminal/status_line.h"

namespace freqhaven {
namespace {

// Bits 0 and 2 of a PC colour change places in ANSI order, both ways.
int AnsiOfPc(int colour) { return (colour & ~5) | ((colour & 1) << 2) | ((colour & 4) >> 2); }

}  // namespace

void UseReportedCharset(DoorContext& ctx, int column) {
  const bool utf8 = column == 2;
  ctx.line.UseCharset(utf8 ? platform::CallerCharset::kUtf8 : platform::CallerCharset::kCp437);
  ctx.session.callerCharset = utf8 ? "utf8" : "cp437";
}

void TakeLateCharsetAnswer(DoorContext& ctx) {
  const int column = ctx.callerKeys.TakeReportedColumn();
  if (column <= 0 || !ctx.session.charsetAnswerLate) return;
  // Only the probe's own answer counts: a caller cannot switch again.
  ctx.session.charsetAnswerLate = false;
  const std::string was = ctx.session.callerCharset;
  UseReportedCharset(ctx, column);
  if (ctx.session.callerCharset != was) RedrawCallerScreen(ctx);
}

void RedrawCallerScreen(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.IsRemote()) return;
  const platform::ScreenModel& screen = ctx.console.screen();
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  int attr = -1;
  for (int row = 1; row <= kScrollRows; ++row) {
    int end = platform::kScreenColumns;
    // Blanks at a row's end are left out, as the door never sent them.
    while (end > 0 && screen.At(row, end).ch == ' ' && (screen.At(row, end).attr & 0x70) == 0) --end;
    if (end == 0) continue;
    // Each row placed where it stands, so that no row's last column wraps.
    out += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= end; ++column) {
      const platform::Cell& cell = screen.At(row, column);
      if (s.ansiColourOn && cell.attr != attr) {
        attr = cell.attr;
        const int fg = AnsiOfPc(attr & 15), bg = AnsiOfPc((attr >> 4) & 7);
        out += "\x1b[0m\x1b[3" + std::to_string(fg % 8) + ";4" + std::to_string(bg);
        if (attr & 0x80) out += ";5";
        if (fg >= 8) out += ";1";
        out += "m";
      }
      out += static_cast<char>(cell.ch);
    }
  }
  out += "\x1b[" + std::to_string(screen.cursorRow()) + ";" + std::to_string(screen.cursorColumn()) + "H";
  ctx.line.Send(out);
  // What comes next is in the colour the door has set.
  if (s.ansiColourOn) EmitColour(ctx);
}

}  // namespace freqhaven
