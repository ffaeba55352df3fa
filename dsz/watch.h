// dsz beside sz: on a line that needs no translating (a socket, or a
// terminal for XMODEM and YMODEM), sz works the line itself (no relay, so
// no added wait per block) and dsz watches the transfer from beside it:
// sz's exit by its pid, its progress reports, the line's own counts or
// queue levels, signals and the hang-up. On a terminal's ZMODEM sz writes
// the line itself but reads it through dsz (`feedSz`): its stream goes out
// with no copy, and the flushes lrzsz makes of what it reads from (as it
// starts, as it ends) meet a socket, not the caller's line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "dsz/relay.h"

namespace dsz {

struct WatchEnds {
  int lineIn, lineOut;  // the caller's line, which sz has too
  pid_t child;          // sz, the leader of a process group of its own
  int signalFd;         // the platform's signal wake-up (SignalWakeFd())
  // ProgressLine::Reported of sz's messages so far: 0 until the receiver
  // has answered, then changing as sz reports more sent.
  std::function<uint64_t()> reported;
  // dsz's end of the socket pair sz reads from, the caller's bytes passed
  // on to it as they come; -1 when sz reads the line itself.
  int feedSz = -1;
  // ProgressLine::BatchEnded of sz's messages so far; none: never.
  std::function<bool()> batchEnded{};
};

// Watches (and feeds) in the transfer loop, under the same end rules as
// the relay; here a stall is no byte moving on the line and no progress
// reported. An early end kills sz's group at once (it must write nothing
// more to the line), then sends the cancel if the receiver had answered
// and the line is still up.
RelayResult WatchTransfer(const WatchEnds& ends, const RelayOptions& options);

}  // namespace dsz
