#include "maint/record_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/database/field_reader.h"
#include "common/database/frequency_file.h"
#include "common/run_error.h"
#include "maint/parallel_parts.h"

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

namespace {

// Reads `lineCount` records, handing each to `take` with its fields and,
// when it lies in the file as WriteRecord writes it, its line's bytes.
// Errors: see ReadAllRecords.
template <class Take>
void ReadRecords(std::string_view data, int64_t lineCount, std::deque<std::string>& spill,
                 const std::string& fileName, Take take) {
  if (lineCount > static_cast<int64_t>(UINT32_MAX)) throw RunError(kOutOfMemory, fileName);
  ByteCursor cursor(data.data(), data.size());
  int64_t i = 0;
  try {
    for (; i < lineCount; ++i) {
      std::string_view frequency, description, line;
      if (cursor.TakeWrittenLine(&frequency, &description, &line)) {
        take(frequency, description, line);
        continue;
      }
      Sink frequencySink(&spill), descriptionSink(&spill);
      ReadField(cursor, frequencySink);
      ReadField(cursor, descriptionSink);
      take(frequencySink.Result(), descriptionSink.Result(), std::string_view());
    }
  } catch (const RunError& error) {
    if (error.number() != kInputPastEnd) throw;
    int64_t line = FirstLineOutOfStep(data);
    throw RunError(kInputPastEnd, OutOfStepText(fileName, line ? line : i + 1));
  }
  if (cursor.Peek() >= 0) {
    // Reading on would find more fields than the lines hold; the rewrite
    // would lose them, so the file is refused.
    int64_t line = FirstLineOutOfStep(data);
    throw RunError(kBadFileFormat, OutOfStepText(fileName, line ? line : lineCount));
  }
}

}  // namespace

std::vector<RecordView> ReadAllRecords(std::string_view data, int64_t lineCount,
                                       std::deque<std::string>& spill,
                                       const std::string& fileName) {
  std::vector<RecordView> records;
  records.reserve(std::min<int64_t>(lineCount, UINT32_MAX));
  ReadRecords(data, lineCount, spill, fileName,
              [&](std::string_view frequency, std::string_view description, std::string_view) {
                records.push_back({frequency, description});
              });
  return records;
}

RecordLines ReadRecordLines(std::string_view data, int64_t lineCount,
                            const std::string& fileName) {
  RecordLines table;
  size_t expected = std::min<int64_t>(lineCount, UINT32_MAX);
  table.lines_.reserve(expected);
  table.keys.reserve(expected);
  ReadRecords(data, lineCount, table.spill_, fileName,
              [&](std::string_view frequency, std::string_view description,
                  std::string_view line) {
                table.keys.push_back(OrderKey(FrequencyValue(frequency)));
                if (!line.empty()) {
                  table.lines_.push_back({line.data(), line.size()});
                } else {
                  table.lines_.push_back({nullptr, table.edited_.size()});
                  table.edited_.push_back({frequency, description});
                }
              });
  return table;
}

char* RecordLines::CopyLine(size_t i, char* out) const {
  const Line& line = lines_[i];
  if (line.bytes) return static_cast<char*>(std::memcpy(out, line.bytes, line.size)) + line.size;
  const RecordView& record = edited_[line.size];
  auto put = [&out](std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  put("\"");
  put(record.frequency);
  put("\",\"");
  put(record.description);
  put("\"\r\n");
  return out;
}

uint64_t OrderKey(double value) {
  if (value == 0) value = 0;  // -0 sorts with 0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  return bits >> 63 ? ~bits : bits | uint64_t{1} << 63;
}

BigVector<uint32_t> StableOrderOfKeys(BigVector<uint64_t> keys) {
  size_t n = keys.size();
  BigVector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  if (std::is_sorted(keys.begin(), keys.end())) return order;

  // Least significant digit first, fourteen bits a digit; each pass is stable,
  // so equal keys keep their file order. A digit all keys share is skipped.
  constexpr int kDigitBits = 14;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
  auto digit = [](uint64_t key, int pass) {
    return (key >> (pass * kDigitBits)) & (kBuckets - 1);
  };
  uint64_t differing = 0;
  for (uint64_t key : keys) differing |= key ^ keys[0];
  std::vector<int> passes;
  for (int pass = 0; pass < kPasses; ++pass)
    if (digit(differing, pass) != 0) passes.push_back(pass);

  // Each part of the keys is counted and moved by a thread of its own; the
  // parts' places within a bucket follow their order, so the moves are
  // stable as one thread's would be.
  size_t parts = PartCount(n);
  std::vector<size_t> bounds(parts + 1);
  for (size_t part = 0; part <= parts; ++part) bounds[part] = n * part / parts;
  BigVector<uint64_t> keysOut(n);
  BigVector<uint32_t> orderOut(n);
  uint64_t* keysFrom = keys.data();
  uint64_t* keysTo = keysOut.data();
  uint32_t* orderFrom = order.data();
  uint32_t* orderTo = orderOut.data();
  std::vector<std::array<uint32_t, kBuckets>> places(parts);
  for (int pass : passes) {
    RunParts(parts, [&](size_t part) {
      std::array<uint32_t, kBuckets>& place = places[part];
      place.fill(0);
      for (size_t i = bounds[part]; i < bounds[part + 1]; ++i) ++place[digit(keysFrom[i], pass)];
    });
    uint32_t start = 0;
    for (size_t b = 0; b < kBuckets; ++b)
      for (size_t part = 0; part < parts; ++part) {
        uint32_t count = places[part][b];
        places[part][b] = start;
        start += count;
      }
    RunParts(parts, [&](size_t part) {
      std::array<uint32_t, kBuckets>& place = places[part];
      for (size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
        uint64_t key = keysFrom[i];
        uint32_t at = place[digit(key, pass)]++;
        keysTo[at] = key;
        orderTo[at] = orderFrom[i];
      }
    });
    std::swap(keysFrom, keysTo);
    std::swap(orderFrom, orderTo);
  }
  return passes.size() % 2 ? orderOut : order;
}

std::vector<uint32_t> SortedOrder(const std::vector<RecordView>& records) {
  BigVector<uint64_t> keys;
  keys.reserve(records.size());
  for (const RecordView& record : records) keys.push_back(OrderKey(FrequencyValue(record.frequency)));
  BigVector<uint32_t> order = StableOrderOfKeys(std::move(keys));
  return std::vector<uint32_t>(order.begin(), order.end());
}

}  // namespace freqhaven
