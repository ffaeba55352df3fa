// The whole database in memory for the sort: records as views into the
// file's bytes, their values computed once, and the sorted order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "maint/big_allocation.h"

namespace freqhaven {

struct RecordView {
  std::string_view frequency;
  std::string_view description;
};

// The line count of an in-memory file, by the record count's rules.
int64_t CountLinesInMemory(std::string_view data);

// A key whose unsigned order is the order of the values: -0 and 0 are one
// key, infinities go to the ends. (NumericValue never gives a NaN.)
uint64_t OrderKey(double value);

// The order of `keys` ascending, equal keys in their first order: a stable
// radix sort. Takes the keys to reuse their memory.
BigVector<uint32_t> StableOrderOfKeys(BigVector<uint64_t> keys);

// The database as havensort rewrites it: per record in file order the line
// it writes and the order key of its frequency. Lines already as
// WriteRecord writes them are the file's own bytes; the others are kept as
// their fields and written out again.
class RecordLines {
 public:
  size_t size() const { return lines_.size(); }
  // The length of record `i`'s written line.
  size_t LineSize(size_t i) const {
    const Line& line = lines_[i];
    return line.bytes ? line.size : RewrittenSize(edited_[line.size]);
  }
  // Copies record `i`'s written line to `out`; returns the end.
  char* CopyLine(size_t i, char* out) const;
  // Asks the memory for record `i`'s line early.
  void Prefetch(size_t i) const {
    __builtin_prefetch(&lines_[i]);
  }
  void PrefetchBytes(size_t i) const {
    if (lines_[i].bytes) __builtin_prefetch(lines_[i].bytes);
  }

  BigVector<uint64_t> keys;  // OrderKey of each record's frequency value

 private:
  friend RecordLines ReadRecordLines(std::string_view, int64_t, const std::string&);
  struct Line {
    const char* bytes;  // null: the fields are edited_[size]
    size_t size;
  };
  static size_t RewrittenSize(const RecordView& r) {
    return r.frequency.size() + r.description.size() + 7;
  }
  BigVector<Line> lines_;
  std::vector<RecordView> edited_;
  std::deque<std::string> spill_;
};

// Reads `lineCount` records from `data`, as the door's reader would, and
// refuses a file that could not be written back as it reads: each record
// must end where its line ends (a record that runs on into the next line:
// error 62; one that leaves fields on its line: error 90), and no field may
// hold a line end (inside quotes) or a double quote (without them): error
// 62. Each error names `fileName` and the line.
RecordLines ReadRecordLines(std::string_view data, int64_t lineCount, const std::string& fileName);

// Hands each record of `data` to `take`, by the same rules and with the same
// refusals as ReadRecordLines; the views last until `take` returns.
void ForEachRecordLine(std::string_view data, const std::string& fileName,
                       const std::function<void(std::string_view frequency, std::string_view description)>& take);

}  // namespace freqhaven
