// havensort's quick way for a file whose every line is as WriteRecord writes
// it (nearly every file): one 64-bit word per record, its frequency's key
// above the line's byte offset, sorted in place. A word orders as (key,
// offset) does, so equal keys keep their file order. Memory: the file's
// bytes and eight bytes a record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "maint/big_allocation.h"

namespace freqhaven {

class PackedOrder {
 public:
  // Takes the records of `data` when every line is a written record line
  // with no null byte or end-of-file mark anywhere (then size() is the
  // file's line count); false (and nothing kept) for any other file, which
  // the general reader must read.
  bool Take(std::string_view data);

  // Sorts the records, a file already in order in one look: SortWords,
  // which needs none of the file's bytes (they may be set aside meanwhile),
  // then PutTiesInOrder, which reads them.
  void Sort() {
    SortWords();
    PutTiesInOrder();
  }
  void SortWords();
  // The most memory SortWords takes beside the words: the second copy of
  // them it moves them through, and its counts.
  size_t SortRoom() const;
  // Where the words hold cut keys, puts the records of each run of tied
  // cut keys in order of their whole keys, equal ones in file order.
  void PutTiesInOrder();

  size_t size() const { return size_; }
  const uint64_t* words() const { return words_.data(); }
  // True when every word holds its record's whole key: the frequencies are
  // decimals of a few places (nearly every file), so that a fixed-point
  // number (of millionths; fewer places in a file of 64 MiB or more)
  // orders them as their values do. Otherwise the words hold the top
  // bits of the value's order key, and records whose cut keys tie are put
  // in order by their whole keys after the sort.
  bool exactKeys() const { return exact_; }

  // Calls `line(bytes)` for the line of every sorted record from `first`
  // to `last` (after Sort, in sorted order).
  template <class Line>
  void ForEachLine(size_t first, size_t last, Line&& line) const {
    const uint64_t* w = words_.data();
    // Lines come from all over the file: ask for the ones far enough
    // ahead that the memory's waits overlap.
    for (size_t i = first; i < std::min(last, first + kAhead); ++i) Prefetch(w[i]);
    for (size_t i = first; i < last; ++i) {
      if (i + kAhead < last) Prefetch(w[i + kAhead]);
      line(LineAt(OffsetOf(w[i])));
    }
  }

 private:
  static constexpr size_t kAhead = 32;

  uint64_t OffsetOf(uint64_t word) const { return word & offsetMask_; }
  uint64_t CutKeyOf(uint64_t word) const { return word >> offsetBits_; }
  void Prefetch(uint64_t word) const {
    const char* p = data_.data() + OffsetOf(word);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 63);
  }
  // The whole line starting at `offset` of the file.
  std::string_view LineAt(uint64_t offset) const;
  // The order key of the frequency of the line at `offset`.
  uint64_t WholeKeyAt(uint64_t offset) const;
  void PutTiesInOrder(size_t first, size_t last);

  std::string_view data_;
  BigVector<uint64_t> words_;
  size_t size_ = 0;
  int offsetBits_ = 0;
  uint64_t offsetMask_ = 0;
  bool exact_ = false;
};

// Sorts `n` words ascending in place (unstable; equal words are equal).
void SortWordsInPlace(uint64_t* words, size_t n);

}  // namespace freqhaven

