// The caller's character set as the terminal's answer to the charset probe
// shows it, also when that answer comes late: a telnet client in line mode
// (PuTTY's plink on rlogin) holds the terminal's answer until the caller's
// first Enter, after the probe has given up. Such an answer, at the name
// prompt or on the first screen, switches the line to the character set it
// shows and draws the caller's screen again in it; it is never typed text.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// The caller's line to the character set a cursor report's `column` shows
// after the probe's one two-byte character: column 2 (one glyph) is UTF-8,
// any other code page 437 (callerCharset says which).
void UseReportedCharset(DoorContext& ctx, int column);

// A cursor report the caller's keys held (the key decoder's), when the
// probe's answer is still awaited: the character set it shows, and the
// caller's screen drawn again when that changed it.
void TakeLateCharsetAnswer(DoorContext& ctx);

// The caller's screen drawn afresh from the sysop's copy of it (the rows
// above the status line, in their colours), the cursor where it stood.
void RedrawCallerScreen(DoorContext& ctx);

}  // namespace freqhaven
