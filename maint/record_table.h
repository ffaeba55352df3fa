// The whole database in memory for the sort: records as views into the
// file's bytes, their values computed once, and the sorted order.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace freqhaven {

struct RecordView {
  std::string_view frequency;
  std::string_view description;
};

// The line count of an in-memory file, by the record count's rules.
int64_t CountLinesInMemory(std::string_view data);

// Reads `lineCount` records from `data`, as the door's reader would. Fields
// split by null bytes or dropped line feeds are gathered in `spill`.
// Fewer fields than that: error 62; fields left over (a line with three
// fields): error 90. Both name `fileName` and the first line that does not
// hold two fields.
std::vector<RecordView> ReadAllRecords(std::string_view data, int64_t lineCount,
                                       std::deque<std::string>& spill,
                                       const std::string& fileName);

// The 1-based number of the first line of `data` whose fields are out of
// step with its lines; 0 when every line holds two fields.
int64_t FirstLineOutOfStep(std::string_view data);

// The order of the records by ascending frequency value, equal values in
// file order.
std::vector<uint32_t> SortedOrder(const std::vector<RecordView>& records);

}  // namespace freqhaven
