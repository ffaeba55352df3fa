#pragma once

#include "platform/clock.h"

namespace freqhaven::platform {

class PosixClock : public Clock {
 public:
  std::string TimeOfDay() override;
  std::string Date() override;
  long long NowMs() override;
};

}  // namespace freqhaven::platform
