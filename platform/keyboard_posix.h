// The sysop's keyboard on a terminal: what the descriptor gives, decoded
// into PC key units by KeyDecoder.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/codec/key_decoder.h"
#include "platform/local_keyboard.h"

namespace freqhaven::platform {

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
  std::vector<Key> decoded_;
  std::deque<std::string> keys_;
};

}  // namespace freqhaven::platform
