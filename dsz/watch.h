// dsz beside sz: on a line that needs no translating, sz works the line
// itself (no relay, so no added wait per block) and dsz watches the
// transfer from beside it: sz's exit by its pid, its progress reports, the
// line's own counts or queue levels, signals and the hang-up. Or sz writes
// to the line itself and dsz passes it the caller's bytes (`childIn`): on a
// terminal, where lrzsz's flushes of its standard input (as it starts and
// as it exits) would otherwise throw away the receiver's first answer and
// sz's own last bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "dsz/relay.h"

namespace dsz {

struct WatchEnds {
  int lineIn, lineOut;  // the caller's line, which sz has too
  // sz's standard input (dsz's end of a socket pair) when dsz reads the
  // line for it; -1 when sz reads the line itself.
  int childIn;
  pid_t child;          // sz, the leader of a process group of its own
  int signalFd;         // the platform's signal wake-up (SignalWakeFd())
  // ProgressLine::Reported of sz's messages so far: 0 until the receiver
  // has answered, then changing as sz reports more sent.
  std::function<uint64_t()> reported;
};

// The same bounds as RelayTransfer: the receiver's silence, a stall (no
// byte moving on the line, no progress reported), SIGHUP or SIGTERM, the
// line gone. An early end kills sz's group at once (it must write nothing
// more to the line), then sends the cancel if the receiver had answered
// and the line is still up.
RelayResult WatchTransfer(const WatchEnds& ends, const RelayOptions& options);

}  // namespace dsz
