// The caller's keys between the line and their reader: decoded across
// reads (a sequence the line split is held for its rest), and those of the
// last read not yet taken, one at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/codec/key_decoder.h"

namespace freqhaven::platform {

class KeyQueue {
 public:
  explicit KeyQueue(KeySide side) : decoder_(side) {}

  // One read's bytes as the keys to take next (none is left of the read
  // before: the wait reads again only when all were taken).
  void Read(std::string_view bytes, long long nowMs) {
    Clear();
    decoder_.Feed(bytes, nowMs);
    decoder_.Decode(nowMs, ready_);
  }
  // Bytes decoded and their keys dropped (type-ahead thrown away): a
  // sequence begun stays held, and a cursor report among them is kept.
  void ReadAndDrop(std::string_view bytes, long long nowMs) {
    std::vector<Key> dropped;
    decoder_.Feed(bytes, nowMs);
    decoder_.Decode(nowMs, dropped);
  }
  // The keys not yet taken dropped; a sequence begun stays held.
  void Clear() {
    ready_.clear();
    next_ = 0;
  }

  bool HasKey() const { return next_ < ready_.size(); }
  // The next key; only when HasKey().
  Key Take() { return ready_[next_++]; }
  // Drops the keys from the next on while `drop` holds of them; how many.
  template <class Pred>
  size_t DropWhile(Pred drop) {
    const size_t from = next_;
    while (next_ < ready_.size() && drop(ready_[next_])) ++next_;
    return next_ - from;
  }

  // The decoder's: the column of a cursor report it saw, once (0: none).
  int TakeReportedColumn() { return decoder_.TakeReportedColumn(); }

 private:
  KeyDecoder decoder_;
  std::vector<Key> ready_;
  size_t next_ = 0;
};

}  // namespace freqhaven::platform
