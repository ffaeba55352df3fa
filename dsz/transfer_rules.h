// The times and sizes by which a transfer is watched and ended, for every
// way sz meets the line (beside it, fed, relayed): one place for them all.
// The caller's own bounds (how long a receiver may stay silent, how long a
// line may stand still) are settings, in RelayOptions.
#pragma once

#include <cstddef>

namespace dsz {

// After a hang-up sz sees the end of its input and stops by itself within
// milliseconds; it gets this long before it is ended.
inline constexpr double kGoneGraceSeconds = 5;
// How long, after YMODEM's closing header has gone out, the line may stand
// still before the transfer is done without its answer.
inline constexpr double kBatchEndSeconds = 0.5;
// How long the cancel may wait for room on a line still up.
inline constexpr int kCancelWaitMs = 1000;
// How long an XMODEM or YMODEM cancel waits for the receiver's answer to
// the last block.
inline constexpr int kAnswerWaitMs = 1000;
// Relayed, how long sz gets to end after SIGTERM before its group is
// killed: it has nothing to tidy (its line is dsz's socket), and the node
// waits.
inline constexpr int kStopGraceMs = 500;
// The transfer's longest single wait: every deadline is checked at least
// this often.
inline constexpr int kLongestWaitMs = 1000;
// Beside sz, how often the line's counts are looked at.
inline constexpr int kSampleMs = 100;
// After sz, how often a terminal's output queue is looked at while what it
// wrote drains to the caller.
inline constexpr int kDrainLookMs = 10;
// How much may wait in either direction in the relay: beyond it the relay
// stops reading, so a full line holds sz back (and a stall shows as one).
inline constexpr size_t kToChildCap = 1 << 20, kToLineCap = 1 << 18;
// Fed, how much of the caller's bytes may wait for sz: beyond it dsz stops
// reading the line, and the caller's side waits on the line's own buffers.
inline constexpr size_t kToSzCap = 1 << 16;

}  // namespace dsz
