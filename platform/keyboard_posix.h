// The sysop's keyboard on a terminal: raw bytes decoded into PC key units
// by a table of the sequences terminals send, with a short wait before a
// lone Escape is taken as the Escape key.
#pragma once

#include <deque>
#include <string>

#include "platform/local_keyboard.h"

namespace freqhaven::platform {

inline constexpr int kEscapeWaitMs = 50;

// The decoding, apart from the descriptor, so it can be tested alone.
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

class PosixKeyboard : public LocalKeyboard {
 public:
  // `fd` -1: no keyboard at all.
  explicit PosixKeyboard(int fd) : fd_(fd) {}
  bool KeyWaiting() override;
  std::string ReadKey() override;
  int TakeKey(std::string_view key) override;
  int fd() const override { return fd_; }
  int PendingTimeoutMs() const override;
  // The terminal turned out to be the caller's line: read no more keys.
  void GiveUp() { fd_ = -1; }

 private:
  int fd_;
  KeyDecoder decoder_;
  std::deque<std::string> keys_;
};

long long MonotonicMs();

}  // namespace freqhaven::platform
