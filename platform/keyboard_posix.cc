/*
 * Polls the sysop's descriptor without waiting, feeds the bytes to the decoder with the time they
 * were read, and queues the key units that come out. KeyWaiting() does all the reading; ReadKey()
 * and TakeKey() remove units from that queue. PendingTimeoutMs() asks the decoder alone and reads
 * nothing.
 */
#include "platform/keyboard_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/retry_interrupted.h"
#include "platform/clock_posix.h"

namespace freqhaven::platform {

bool PosixKeyboard::KeyWaiting() {
  if (fd_ >= 0) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      int r = poll(&p, 1, 0);
      if (r <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
      char buf[256];
      const ssize_t n = RetryInterrupted([&] { return read(fd_, buf, sizeof buf); });
      if (n > 0) {
        decoder_.Feed(std::string_view(buf, n), MonotonicMs());
        // A short read has emptied the input for now; a full buffer may have more behind it, so
        // poll again.
        if (n < static_cast<ssize_t>(sizeof buf)) break;
      } else if (n < 0 && errno == EAGAIN) {
        break;
      } else {
        fd_ = -1;  // the sysop's terminal is gone: no more keys
        break;
      }
    }
  }
  decoded_.clear();
  // Runs even when nothing was read: a held lone Escape becomes a key by the passing of time.
  decoder_.Decode(MonotonicMs(), decoded_);
  for (const Key& key : decoded_) keys_.push_back(key.Unit());
  return !keys_.empty();
}

std::string PosixKeyboard::ReadKey() {
  std::string k = keys_.front();
  keys_.pop_front();
  return k;
}

int PosixKeyboard::TakeKey(std::string_view key) {
  KeyWaiting();
  int n = 0;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (*it == key) {
      it = keys_.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

int PosixKeyboard::PendingTimeoutMs() const { return decoder_.PendingMs(MonotonicMs()); }

}  // namespace freqhaven::platform
