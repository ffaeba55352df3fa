// What dsz can see of a line it has handed to sz itself: counters or queue
// levels that change whenever bytes move on it, either way.
#pragma once

#include <cstdint>

namespace dsz {

struct LineSample {
  // A TCP socket: the bytes the peer acknowledged and the bytes received,
  // exact. Any other socket: what waits in its queues, each way.
  uint64_t out = 0, in = 0;
  bool operator==(const LineSample& other) const { return out == other.out && in == other.in; }
  bool operator!=(const LineSample& other) const { return !(*this == other); }
};

LineSample SampleLine(int lineIn, int lineOut);

// Whether `fd` is a socket (where sz may work the line itself).
bool IsSocket(int fd);

}  // namespace dsz
