// The sysop's keyboard, decoded into the PC's key units: an ordinary key is
// one character; a function or cursor key is character 0 and the scan code
// (F9 is "\0\x43"); Backspace is 8, Enter 13, a lone Escape 27.
#pragma once

#include <string>
#include <string_view>

#include "common/codec/key_decoder.h"

namespace freqhaven::platform {

// kKeyF7 to kKeyF10 are the key decoder's (common/codec/key_decoder.h).
class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // Reads what the keyboard has sent, without waiting, and decodes it.
  // True when at least one key unit is ready.
  virtual bool KeyWaiting() = 0;
  // The oldest key unit; only after KeyWaiting() said true.
  virtual std::string ReadKey() = 0;
  // Removes every ready unit equal to `key` (F9, the trapped key) and
  // returns how many there were; the other keys keep their order.
  virtual int TakeKey(std::string_view key) = 0;
  // The descriptor to poll, or -1 when there is no keyboard.
  virtual int fd() const { return -1; }
  // Milliseconds until a pending partial sequence (a lone Escape so far)
  // is decided, or -1 when none is pending.
  virtual int PendingTimeoutMs() const { return -1; }
};

}  // namespace freqhaven::platform
