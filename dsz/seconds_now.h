// Seconds of the monotonic clock, for the relay's and the progress line's
// deadlines and rates.
#pragma once

#include "platform/clock_posix.h"

namespace dsz {

inline double SecondsNow() { return static_cast<double>(freqhaven::platform::MonotonicMs()) / 1000; }

}  // namespace dsz
