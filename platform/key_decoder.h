// Raw bytes from a terminal decoded into PC key units by a table of the
// sequences terminals send, with a short wait before a lone Escape is taken
// as the Escape key (the key units are those of local_keyboard.h). Pure
// logic: the caller says what time it is.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace freqhaven::platform {

inline constexpr int kEscapeWaitMs = 50;

class KeyDecoder {
 public:
  // Adds raw bytes received at `nowMs`.
  void Feed(std::string_view bytes, long long nowMs);
  // Decides what is decidable at `nowMs`, appending key units to `out`.
  void Decode(long long nowMs, std::deque<std::string>& out);
  // Milliseconds until a pending sequence is decided at `nowMs`, or -1.
  int PendingMs(long long nowMs) const;

 private:
  std::string raw_;
  long long escapeSinceMs_ = 0;
};

}  // namespace freqhaven::platform
