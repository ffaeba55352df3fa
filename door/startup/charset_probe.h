// FREQHAVEN_CALLER_CHARSET=auto: the door asks the caller's terminal where
// its cursor is after one two-byte UTF-8 character, before the first
// screen. A terminal that speaks UTF-8 shows one glyph (the cursor moved one
// column), one that speaks code page 437 two; a terminal that never
// answers is taken for code page 437. The probe is cleared away again.
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

// At the start of a line: é in UTF-8, then the cursor-position query.
inline constexpr const char* kCharsetProbe = "\r\xc3\xa9\x1b[6n";
// What the probe printed, gone: back to the start of the line, erased.
inline constexpr const char* kCharsetProbeClear = "\r\x1b[K";
// How long the terminal has to answer.
inline constexpr int kCharsetProbeWaitMs = 1000;

// The column of the first cursor-position report in `reply`
// (ESC [ row ; column R), or 0 when it holds none.
int ReportedColumn(std::string_view reply);

// On a remote session whose setting is auto (the default without a BBS):
// the probe, its answer awaited for at most kCharsetProbeWaitMs, and the
// caller's line set to the character set found (callerCharset).
void ProbeCallerCharset(DoorContext& ctx);

}  // namespace freqhaven
