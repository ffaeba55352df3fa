// Reference readers for havensort's tests: the plain way, field by field,
// with where each line ends worked out beforehand, to hold the quick ways
// of record_table.h and packed_order.h against.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/database/field_reader.h"
#include "common/database/frequency_file.h"
#include "common/run_error.h"
#include "maint/record_table.h"

namespace freqhaven::testing {

// Where each line of `data` ends (just past its line end), by the line
// count's rules; null bytes and what follows an end-of-file mark are no data.
inline std::vector<size_t> LineEnds(std::string_view data) {
  size_t end = data.find(static_cast<char>(database::kEndOfFileMark));
  if (end == std::string_view::npos) end = data.size();
  std::vector<size_t> lineEnds;
  bool pendingLineFeed = false, tailHasText = false;
  for (size_t i = 0; i < end; ++i) {
    char c = data[i];
    if (c == 0) continue;
    if (c == '\n' && pendingLineFeed) {
      pendingLineFeed = false;
      lineEnds.back() = i + 1;
      continue;
    }
    pendingLineFeed = false;
    if (c == '\r') {
      lineEnds.push_back(i + 1);
      pendingLineFeed = true;
      tailHasText = false;
    } else {
      tailHasText = true;
    }
  }
  if (tailHasText) lineEnds.push_back(end);
  return lineEnds;
}

// Positions are compared with null bytes skipped: they are not data.
inline size_t SkipNulls(std::string_view data, size_t pos) {
  while (pos < data.size() && data[pos] == 0) ++pos;
  return pos;
}

// Reads `lineCount` records of `data` with the field reader alone and
// refuses as ReadRecordLines must: the same errors, naming the same line.
inline std::vector<RecordView> ReadAllRecords(std::string_view data, int64_t lineCount,
                                              std::deque<std::string>& spill,
                                              const std::string& fileName) {
  auto refuse = [&](int error, int64_t line, const char* why) {
    throw RunError(error, fileName + " line " + std::to_string(line) + why +
                              "; the file was left as it was");
  };
  constexpr const char* kOutOfStep = " does not hold two fields";
  const std::vector<size_t> lineEnds = LineEnds(data);
  std::vector<RecordView> records;
  database::ByteCursor cursor(data.data(), data.size());
  for (int64_t k = 0; k < lineCount; ++k) {
    database::ViewSink<std::deque<std::string>> frequency(&spill), description(&spill);
    try {
      database::ReadField(cursor, frequency);
      database::ReadField(cursor, description);
    } catch (const RunError& error) {
      if (error.number() != kInputPastEnd) throw;
      refuse(kInputPastEnd, k + 1, kOutOfStep);
    }
    const size_t recordEnd = SkipNulls(data, cursor.Offset());
    const size_t lineEnd =
        SkipNulls(data, k < static_cast<int64_t>(lineEnds.size()) ? lineEnds[k] : data.size());
    if (recordEnd > lineEnd) refuse(kInputPastEnd, k + 1, kOutOfStep);
    if (recordEnd < lineEnd) refuse(kBadFileFormat, k + 1, kOutOfStep);
    for (std::string_view field : {frequency.Result(), description.Result()})
      if (field.find_first_of("\r\n\"") != std::string_view::npos)
        refuse(kInputPastEnd, k + 1, " holds a line end or a double quote inside a field");
    records.push_back({frequency.Result(), description.Result()});
  }
  if (cursor.Peek() >= 0) refuse(kBadFileFormat, lineCount, kOutOfStep);
  return records;
}

// The 1-based number of the first line of `data` whose fields are out of
// step with its lines; 0 when every line holds two fields.
inline int64_t FirstLineOutOfStep(std::string_view data) {
  const std::vector<size_t> lineEnds = LineEnds(data);
  database::ByteCursor cursor(data.data(), data.size());
  std::deque<std::string> spill;
  for (size_t k = 0; k < lineEnds.size(); ++k) {
    try {
      database::ViewSink<std::deque<std::string>> frequency(&spill), description(&spill);
      database::ReadField(cursor, frequency);
      database::ReadField(cursor, description);
    } catch (const RunError&) {
      return static_cast<int64_t>(k) + 1;
    }
    if (SkipNulls(data, cursor.Offset()) != SkipNulls(data, lineEnds[k]))
      return static_cast<int64_t>(k) + 1;
  }
  return 0;
}

// The order of the records by ascending frequency value, equal values in
// file order.
inline std::vector<uint32_t> SortedOrder(const std::vector<RecordView>& records) {
  BigVector<uint64_t> keys;
  keys.reserve(records.size());
  for (const RecordView& record : records) keys.push_back(OrderKey(FrequencyValue(record.frequency)));
  BigVector<uint32_t> order = StableOrderOfKeys(std::move(keys));
  return std::vector<uint32_t>(order.begin(), order.end());
}

}  // namespace freqhaven::testing
