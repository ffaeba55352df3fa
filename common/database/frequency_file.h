// The frequency database: one quoted, comma-separated record per line,
// "freq","description" CR LF, read and appended by the door, rewritten by
// havensort, downloaded whole by callers. Failures are RunErrors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace freqhaven {

struct FrequencyRecord {
  std::string frequency;
  std::string description;
  bool operator==(const FrequencyRecord&) const = default;
};

// NumericValue of a frequency text, in double precision.
double FrequencyValue(std::string_view frequencyText);

// Appends the record line of `record` to `out`: quote, frequency, quote,
// comma, quote, description, quote, CR LF. Nothing is trimmed or escaped.
void WriteRecord(std::string& out, const FrequencyRecord& record);
void WriteRecord(std::string& out, std::string_view frequency, std::string_view description);

// Reads fields from an open database file, streaming: the file is never held
// whole. Missing file: error 53 when constructed.
class RecordReader {
 public:
  explicit RecordReader(const std::string& path);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next two fields. Starting a field when nothing is left: error 62.
  FrequencyRecord ReadRecord();
  // The same two fields as views that last until the next read: a line as
  // WriteRecord writes it is not copied at all, and other lines are
  // gathered into buffers the reader keeps, so nothing is allocated per
  // record. Same errors.
  void ReadRecordView(std::string_view& frequency, std::string_view& description);
  // True when no data is left (physical end or the first byte 26).
  bool AtEnd();
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The number of lines of the file at `path` (lines, not fields: a line ends
// at CR, an LF right after it belongs to it, a last line without a line end
// counts, the data ends at byte 26). Missing file: error 53.
int64_t CountRecords(const std::string& path);

// Appends one record line to the file at `path` (created when missing) in
// one write, under an advisory lock, so that concurrent appends and a
// havensort rewrite never lose or tear a line. A short write is cut back.
// A byte 26 left at the end of a hand-edited file is removed first, and a
// last line without a line end is ended, so the new record can be read.
// A field holding a double quote, CR or LF cannot be stored: error 5.
void AppendRecord(const std::string& path, const FrequencyRecord& record);

}  // namespace freqhaven
