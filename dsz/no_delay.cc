#include "dsz/no_delay.h"

#include <algorithm>

namespace dsz {

StreamNoDelay::Step StreamNoDelay::Next(uint64_t sent, double now) {
  if (sent == 0 || sent + kTailBytes >= fileSize_) return {true, 0};
  if (!started_ || sent < firstSent_) {
    // The first data, or sz going back to where the receiver asked: the
    // rate is measured afresh from here.
    started_ = true;
    firstSent_ = sent;
    firstAt_ = now;
    return {false, kGatherMs};
  }
  const double seconds = now - firstAt_;
  if (seconds <= 0 || sent == firstSent_) return {false, kGatherMs};
  // Looked at again by half the time the tail is away at this rate.
  const double rate = static_cast<double>(sent - firstSent_) / seconds;
  const double toTailMs = static_cast<double>(fileSize_ - kTailBytes - sent) / rate * 1000;
  return {false, static_cast<int>(std::clamp(toTailMs / 2, 0.0, static_cast<double>(kGatherMs)))};
}

}  // namespace dsz
