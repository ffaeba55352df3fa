#include "door/sysop/idle_watch.h"

#include <algorithm>

#include "door/leaving/leave_door.h"
#include "door/sysop/check_guard.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {
namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
constexpr unsigned char kEsc = 27;

// Length of the telnet command at `i` (an IAC there), or 0 for IAC IAC,
// the data byte 255.
size_t TelnetCommandLength(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return 1;
  const auto c = static_cast<unsigned char>(s[i + 1]);
  if (c == kIac) return 0;
  if (c >= kWill && c <= kDont) return std::min<size_t>(3, s.size() - i);
  if (c == kSb) {
    for (size_t j = i + 2; j + 1 < s.size(); ++j)
      if (static_cast<unsigned char>(s[j]) == kIac && static_cast<unsigned char>(s[j + 1]) == kSe) return j + 2 - i;
    return s.size() - i;
  }
  return 2;
}

// Length of a terminal's reply at `i` (an Escape there), or 0 when what
// starts there is a key (an arrow key, say).
size_t ReplyLength(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return 0;
  const char kind = s[i + 1];
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    // A string reply: ends at BEL or at ESC backslash.
    for (size_t j = i + 2; j < s.size(); ++j) {
      if (s[j] == '\a') return j + 1 - i;
      if (s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\') return j + 2 - i;
    }
    return s.size() - i;
  }
  if (kind != '[') return 0;
  size_t j = i + 2;
  const bool privateReply = j < s.size() && (s[j] == '?' || s[j] == '>' || s[j] == '=');
  while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) < 0x40) ++j;
  if (j >= s.size()) return 0;
  const char final = s[j];
  // Cursor position, status, device attributes, window reports.
  if (privateReply || final == 'R' || final == 'n' || final == 'c' || final == 't' || final == 'y') return j + 1 - i;
  return 0;
}

}  // namespace

std::string TypedBytes(std::string_view unit) {
  std::string out;
  for (size_t i = 0; i < unit.size();) {
    const auto c = static_cast<unsigned char>(unit[i]);
    if (c == kIac) {
      const size_t n = TelnetCommandLength(unit, i);
      if (n == 0) {
        out += unit[i];
        i += 2;
      } else {
        i += n;
      }
      continue;
    }
    if (c == kEsc) {
      if (const size_t n = ReplyLength(unit, i)) {
        i += n;
        continue;
      }
    }
    out += unit[i++];
  }
  return out;
}

void NoteKey(DoorContext& ctx) {
  ctx.session.idleSinceMs = ctx.clock.NowMs();
  ctx.session.idleWarned = false;
}

void CheckIdle(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  const double minutes = ctx.settings.idleMinutes;
  if (!(minutes > 0) || ctx.leaving) return;
  const double limitMs = minutes * 60000;
  const double warnMs = limitMs - std::min(60000.0, limitMs / 2);
  const double idleMs = static_cast<double>(ctx.clock.NowMs() - s.idleSinceMs);
  if (idleMs < warnMs) return;
  CheckGuard guard(ctx);
  if (guard.busy()) return;
  if (idleMs >= limitMs) {
    BreakPrompt(ctx);
    PrintLine(ctx, kIdleEnd);
    s.exitPauseShown = true;
    ctx.endStatus = kExitIdle;
    LeaveDoor(ctx);
  }
  if (!s.idleWarned) {
    s.idleWarned = true;
    const SavedPrompt prompt = BreakPrompt(ctx);
    PrintLine(ctx, kIdleWarning);
    if (s.localMode != 1) ctx.line.Send("\a");
    ResumePrompt(ctx, prompt);
  }
}

}  // namespace freqhaven
