// Keeps the time and idle checks from running again inside their own
// prints (which serve the sysop's keys and look at the time).
#pragma once

#include "door/door_context.h"

namespace freqhaven {

class CheckGuard {
 public:
  explicit CheckGuard(DoorContext& ctx) : flag_(ctx.checkingTime), was_(ctx.checkingTime) { flag_ = true; }
  ~CheckGuard() { flag_ = was_; }
  bool busy() const { return was_; }
  CheckGuard(const CheckGuard&) = delete;
  CheckGuard& operator=(const CheckGuard&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace freqhaven
