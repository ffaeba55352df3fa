// havensort's quick way for a file whose every line is as WriteRecord writes
// it (nearly every file): one 64-bit word per record, the top bits of its
// frequency's order key above the line's byte offset, sorted in place. A
// word orders as (key, offset) does, so equal keys keep their file order;
// records whose cut keys tie are put in order by their whole keys as they
// are written out. Memory: the file's bytes and eight bytes a record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace freqhaven {

class PackedOrder {
 public:
  // Takes the records of `data` (`lineCount` lines) when every line is a
  // written record line with no null byte or end-of-file mark anywhere;
  // false (and nothing kept) for any other file, which the general reader
  // must read.
  bool Take(std::string_view data, int64_t lineCount);

  // Sorts the words; a file already in order costs one look.
  void Sort();

  size_t size() const { return size_; }
  const uint64_t* words() const { return words_.get(); }

  // Calls `line(bytes)` for the line of every record in sorted order from
  // the sorted word `first` to `last`; both must be splits (see Splits).
  template <class Line>
  void ForEachLine(size_t first, size_t last, Line&& line) const {
    const uint64_t* w = words_.get();
    size_t ahead = first;
    for (size_t i = first; i < last;) {
      // Lines come from all over the file: ask for the next ones early so
      // that the memory's waits overlap.
      for (size_t until = std::min(last, i + kAhead); ahead < until; ++ahead) {
        const char* p = data_.data() + OffsetOf(w[ahead]);
        __builtin_prefetch(p);
        __builtin_prefetch(p + 63);
      }
      size_t j = i + 1;
      while (j < last && CutKeyOf(w[j]) == CutKeyOf(w[i])) ++j;
      if (j == i + 1) {
        line(LineAt(OffsetOf(w[i])));
      } else {
        TiedLines(i, j, line);
      }
      i = j;
    }
  }

  // Where to cut the sorted records into `parts` runs of about equal
  // bytes, to be written side by side: each run's first record and the
  // offset of its line in the sorted file; the last is the end.
  struct Split {
    size_t record;
    uint64_t offset;
  };
  std::vector<Split> Splits(size_t parts) const;

  // The words' top bits, by which the bytes of the lines are counted.
  static constexpr int kTopBits = 16;

 private:
  static constexpr size_t kTops = size_t{1} << kTopBits;
  struct FreeTable {
    void operator()(uint64_t* p) const { std::free(p); }
  };
  using TopBytes = std::unique_ptr<uint64_t[], FreeTable>;
  static TopBytes NewTopBytes();
  static constexpr size_t kAhead = 16;

  uint64_t OffsetOf(uint64_t word) const { return word & offsetMask_; }
  uint64_t CutKeyOf(uint64_t word) const { return word >> offsetBits_; }
  // The whole line starting at `offset` of the file.
  std::string_view LineAt(uint64_t offset) const;
  // The order key of the frequency of the line at `offset`.
  uint64_t WholeKeyAt(uint64_t offset) const;

  // Lines of records [first, last) whose cut keys all tie, in order of
  // their whole keys, equal ones in file order (their words' order).
  template <class Line>
  void TiedLines(size_t first, size_t last, Line& line) const {
    const uint64_t* w = words_.get();
    uint64_t key = WholeKeyAt(OffsetOf(w[first]));
    size_t i = first + 1;
    while (i < last && WholeKeyAt(OffsetOf(w[i])) == key) ++i;
    if (i == last) {
      for (i = first; i < last; ++i) line(LineAt(OffsetOf(w[i])));
      return;
    }
    // Keys that differ below the cut: rare, and small groups.
    std::vector<std::pair<uint64_t, uint64_t>> tied;  // whole key, offset
    tied.reserve(last - first);
    for (i = first; i < last; ++i) tied.push_back({WholeKeyAt(OffsetOf(w[i])), OffsetOf(w[i])});
    std::stable_sort(tied.begin(), tied.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& t : tied) line(LineAt(t.second));
  }

  std::string_view data_;
  std::unique_ptr<uint64_t[]> words_;
  TopBytes bytesByTop_;  // the bytes of the lines whose words have each top
  size_t size_ = 0;
  int offsetBits_ = 0;
  uint64_t offsetMask_ = 0;
};

// Sorts `n` words ascending in place (unstable; equal words are equal).
void SortWordsInPlace(uint64_t* words, size_t n);

}  // namespace freqhaven

