// How dsz tells the caller's program that a transfer it ended is over,
// beside sz or through the relay alike.
#pragma once

#include <string_view>

namespace dsz {

// The ten CAN and ten BS with which lrzsz ends a transfer early: what
// the caller's program is told when dsz ends one.
inline constexpr char kCancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";

// What a terminal still holds for the caller is dropped (a receiver that
// stopped reading left it full), then `bytes` (the cancel, encoded for the
// line) are written to `lineOut`, waiting at most `waitMs` for room: a
// caller who reads nothing more never holds dsz. False when the line
// failed or had no room in time.
bool SendCancel(int lineOut, std::string_view bytes, int waitMs);

}  // namespace dsz
