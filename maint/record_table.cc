#include "maint/record_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A record ends where its line does, or the file is refused at that line:
// a record that runs on into the next line (a missing closing quote, a line
// end inside quotes, an empty line) lacks fields (62); one that ends before
// its line's end leaves fields over (90).
[[noreturn]] void RefuseOutOfStep(int error, const std::string& fileName, int64_t line) {
  throw RunError(error, fileName + " line " + std::to_string(line) +
                            " does not hold two fields; the file was left as it was");
}

// A field holding a line end (inside quotes) or a double quote (without
// them) would be written out as a line that does not read back.
[[noreturn]] void RefuseField(const std::string& fileName, int64_t line) {
  throw RunError(kInputPastEnd, fileName + " line " + std::to_string(line) +
                                    " holds a line end or a double quote inside a field; the "
                                    "file was left as it was");
}

// Whether `text` holds any of three bytes.
bool Holds(std::string_view text, char a, char b, char c) {
  const char* p = text.data();
  const char* end = p + text.size();
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(a), second = _mm_set1_epi8(b), third = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)),
                                      _mm_cmpeq_epi8(bytes, third));
    if (_mm_movemask_epi8(hits)) return true;
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b || *p == c) return true;
  return false;
}

// Where the line that starts at `from` ends, by the line count's rules: after
// its CR and an LF right after it (null bytes between are not data), or at
// the end of the data `end`.
size_t LineEndFrom(std::string_view data, size_t from, size_t end) {
  const void* cr = std::memchr(data.data() + from, '\r', end - from);
  if (!cr) return end;
  size_t at = SkipNulls(data, static_cast<const char*>(cr) - data.data() + 1);
  return at < end && data[at] == '\n' ? at + 1 : at;
}

// Reads `lineCount` records, handing each to `take` with its fields and,
// when it lies in the file as WriteRecord writes it, its line's bytes.
// Errors: see ReadRecordLines.
template <class Take>
void ReadRecords(std::string_view data, int64_t lineCount, std::deque<std::string>& spill,
                 const std::string& fileName, Take take) {
  if (lineCount > static_cast<int64_t>(UINT32_MAX)) throw RunError(kOutOfMemory, fileName);
  const size_t end = DataEnd(data);
  ByteCursor cursor(data.data(), data.size());
  for (int64_t i = 0; i < lineCount; ++i) {
    const int64_t line = i + 1;
    std::string_view frequency, description, written;
    if (cursor.TakeWrittenLine(&frequency, &description, &written)) {
      // Quote, comma and quote are in place; the line is this record's
      // own when no field holds a line end.
      std::string_view fields = written.substr(0, written.size() - 2);
      if (Holds(fields, '\r', '\n', '\n')) {
        if (fields.find('\r') != std::string_view::npos)
          RefuseOutOfStep(kInputPastEnd, fileName, line);
        RefuseField(fileName, line);
      }
      take(frequency, description, written);
      continue;
    }
    const size_t lineEnd = SkipNulls(data, LineEndFrom(data, cursor.Offset(), end));
    Sink frequencySink(&spill), descriptionSink(&spill);
    try {
      ReadField(cursor, frequencySink);
      ReadField(cursor, descriptionSink);
    } catch (const RunError& error) {
      if (error.number() != kInputPastEnd) throw;
      RefuseOutOfStep(kInputPastEnd, fileName, line);
    }
    const size_t recordEnd = SkipNulls(data, cursor.Offset());
    if (recordEnd > lineEnd) RefuseOutOfStep(kInputPastEnd, fileName, line);
    if (recordEnd < lineEnd) RefuseOutOfStep(kBadFileFormat, fileName, line);
    frequency = frequencySink.Result();
    description = descriptionSink.Result();
    // In step, a field can still hold a line end: an LF inside quotes, or a
    // CR where the data ends inside quotes.
    if (Holds(frequency, '\r', '\n', '"') || Holds(description, '\r', '\n', '"'))
      RefuseField(fileName, line);
    take(frequency, description, std::string_view());
  }
  // Every record in step with its line leaves no data over; should any be,
  // the rewrite would lose it.
  if (cursor.Peek() >= 0) RefuseOutOfStep(kBadFileFormat, fileName, lineCount);
}

}  // namespace

int64_t CountLinesInMemory(std::string_view data) {
  database::LineCounter counter;
  counter.Feed(data.data(), data.size());
  return counter.Lines();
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

void ForEachRecordLine(std::string_view data, const std::string& fileName,
                       const std::function<void(std::string_view, std::string_view)>& take) {
  std::deque<std::string> spill;
  ReadRecords(data, CountLinesInMemory(data), spill, fileName,
              [&](std::string_view frequency, std::string_view description, std::string_view) {
                take(frequency, description);
                spill.clear();
              });
}

char* RecordLines::CopyLine(size_t i, char* out) const {
  const Line& line = lines_[i];
  if (line.bytes) return static_cast<char*>(std::memcpy(out, line.bytes, line.size)) + line.size;
  const RecordView& record = edited_[line.size];
  auto put = [&out](std::string_view piece) {
    // An empty field's view may point nowhere, which memcpy must not see.
    if (piece.empty()) return;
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

}  // namespace freqhaven
