#pragma once

#include "platform/clock.h"

namespace freqhaven::platform {

class PosixClock : public Clock {
 public:
  std::string TimeOfDay() override;
  std::string Date() override;
  long long NowMs() override;
};

// Milliseconds of the monotonic clock, for deadlines.
long long MonotonicMs();

}  // namespace freqhaven::platform
