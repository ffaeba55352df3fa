#include "maint/record_table.h"

#include <algorithm>

#include "common/database/field_reader.h"
#include "common/database/frequency_file.h"
#include "common/run_error.h"

namespace freqhaven {
namespace {

using database::ByteCursor;
using database::ReadField;
using Sink = database::ViewSink<std::deque<std::string>>;

// Positions are compared with null bytes skipped: they are not data.
size_t SkipNulls(std::string_view data, size_t pos) {
  while (pos < data.size() && data[pos] == 0) ++pos;
  return pos;
}

size_t DataEnd(std::string_view data) {
  size_t mark = data.find(static_cast<char>(database::kEndOfFileMark));
  return mark == std::string_view::npos ? data.size() : mark;
}

std::string OutOfStepText(const std::string& fileName, int64_t line) {
  return fileName + " line " + std::to_string(line) +
         " does not hold two fields; the file was left as it was";
}

}  // namespace

int64_t CountLinesInMemory(std::string_view data) {
  database::LineCounter counter;
  counter.Feed(data.data(), data.size());
  return counter.Lines();
}

int64_t FirstLineOutOfStep(std::string_view data) {
  // Where each line ends, by the line count's rules.
  size_t end = DataEnd(data);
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

  // Each record must end exactly where its line does.
  ByteCursor cursor(data.data(), end);
  std::deque<std::string> spill;
  for (size_t k = 0; k < lineEnds.size(); ++k) {
    try {
      Sink frequency(&spill), description(&spill);
      ReadField(cursor, frequency);
      ReadField(cursor, description);
    } catch (const RunError&) {
      return static_cast<int64_t>(k) + 1;
    }
    if (SkipNulls(data, cursor.Offset()) != SkipNulls(data, lineEnds[k]))
      return static_cast<int64_t>(k) + 1;
  }
  return 0;
}

std::vector<RecordView> ReadAllRecords(std::string_view data, int64_t lineCount,
                                       std::deque<std::string>& spill,
                                       const std::string& fileName) {
  if (lineCount > static_cast<int64_t>(UINT32_MAX)) throw RunError(kOutOfMemory, fileName);
  std::vector<RecordView> records;
  records.reserve(lineCount);
  ByteCursor cursor(data.data(), data.size());
  try {
    for (int64_t i = 0; i < lineCount; ++i) {
      Sink frequency(&spill), description(&spill);
      ReadField(cursor, frequency);
      ReadField(cursor, description);
      records.push_back({frequency.Result(), description.Result()});
    }
  } catch (const RunError& error) {
    if (error.number() != kInputPastEnd) throw;
    int64_t line = FirstLineOutOfStep(data);
    throw RunError(kInputPastEnd, OutOfStepText(fileName, line ? line : records.size() + 1));
  }
  if (cursor.Peek() >= 0) {
    // Reading on would find more fields than the lines hold; the rewrite
    // would lose them, so the file is refused.
    int64_t line = FirstLineOutOfStep(data);
    throw RunError(kBadFileFormat, OutOfStepText(fileName, line ? line : lineCount));
  }
  return records;
}

std::vector<uint32_t> SortedOrder(const std::vector<RecordView>& records) {
  struct Key {
    double value;
    uint32_t index;
  };
  std::vector<Key> keys;
  keys.reserve(records.size());
  bool sorted = true;
  for (uint32_t i = 0; i < records.size(); ++i) {
    double value = FrequencyValue(records[i].frequency);
    if (i > 0 && value < keys.back().value) sorted = false;
    keys.push_back({value, i});
  }
  // Ties broken by file position: the order of a stable sort, without the
  // stable sort's merge buffer.
  if (!sorted)
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return a.value < b.value || (a.value == b.value && a.index < b.index);
    });
  std::vector<uint32_t> order;
  order.reserve(keys.size());
  for (const Key& key : keys) order.push_back(key.index);
  return order;
}

}  // namespace freqhaven
