// Time of day and calendar, and waiting.
#pragma once

#include <string>

namespace freqhaven::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string TimeOfDay() = 0;  // "hh:mm:ss", 24-hour clock
  virtual std::string Date() = 0;       // "mm-dd-yyyy"
  virtual long long NowMs() = 0;        // monotonic milliseconds
};

}  // namespace freqhaven::platform
