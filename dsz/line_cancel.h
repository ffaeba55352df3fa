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

// Waits, at most `waitMs`, for a byte from the caller's receiver on
// `lineIn` (left unread: the door drops what comes after the transfer).
// lrzsz's rz drops what it has read ahead each time it answers an XMODEM
// or YMODEM block, so a cancel that reaches it with the last block is
// dropped with it and rz waits out its retries; one sent after its answer
// finds it waiting for the next block. SIGHUP and SIGTERM do not cut the
// wait short: it is already part of ending.
void WaitForAnswer(int lineIn, int waitMs);

}  // namespace dsz
