// The frequency database: one quoted, comma-separated record per line,
// "freq","description" CR LF, read and appended by the door, rewritten by
// havensort, downloaded whole by callers. Failures are RunErrors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_lock.h"

namespace freqhaven {

struct FrequencyRecord {
  std::string frequency;
  std::string description;
  bool operator==(const FrequencyRecord&) const = default;
};

// NumericValue of a frequency text, in double precision.
double FrequencyValue(std::string_view frequencyText);

// The digits of a plain "digits[.digits]" at `p` (nearly every stored
// frequency), read up to the first other byte (or a second point), which
// `*stop` is left at: all its digits as one number (exact with up to 19),
// how many there are and how many follow the point.
struct DecimalDigits {
  uint64_t whole = 0;
  int digits = 0;
  int places = 0;
};
inline DecimalDigits ReadDecimalDigits(const char* p, const char* end, const char** stop) {
  DecimalDigits decimal;
  bool sawPoint = false;
  for (; p < end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      decimal.whole = decimal.whole * 10 + digit;
      ++decimal.digits;
      decimal.places += sawPoint;
    } else if (*p == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
  }
  *stop = p;
  return decimal;
}

// The value of the plain decimal at `p`, read as ReadDecimalDigits reads it.
// With 1 to 15 digits the whole number and its power of ten are exact
// doubles, so one division gives the correctly rounded value, the same
// double NumericValue gives: true with it in `*value`. Anything else:
// false, and the long way must be taken.
inline bool PlainDecimalValue(const char* p, const char* end, const char** stop, double* value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const DecimalDigits decimal = ReadDecimalDigits(p, end, stop);
  if (decimal.digits == 0 || decimal.digits > 15) return false;
  *value = static_cast<double>(decimal.whole) / kPowersOfTen[decimal.places];
  return true;
}

// Appends the record line of `record` to `out`: quote, frequency, quote,
// comma, quote, description, quote, CR LF. Nothing is trimmed or escaped.
void WriteRecord(std::string& out, const FrequencyRecord& record);
void WriteRecord(std::string& out, std::string_view frequency, std::string_view description);

// Reads fields from an open database file, streaming: the file is never held
// whole. Missing file, or no regular file (a FIFO, a device, a directory):
// error 53 when constructed.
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

// Why AppendRecord left the file as it was.
enum class AppendResult {
  kAppended,
  kPastCeiling,     // the line would take the file past AppendWatch::mostBytes
  kEndMarkInside,   // an end-of-file mark (26) with more bytes after it
};

// What AppendRecord is told and keeps from one append to the next of a
// session: the file's ceiling, and how much of the file was already seen
// free of end-of-file marks, so that an append reads only what it has not
// seen (another node's lines, or all of a file havensort replaced).
struct AppendWatch {
  int64_t mostBytes = -1;  // below 0: no ceiling
  uint64_t device = 0, inode = 0;
  int64_t markFreeBytes = 0;  // of the file device/inode
  int64_t markOffset = -1;    // after kEndMarkInside: where the mark is
};

// The number of lines of the file at `path` (lines, not fields: a line ends
// at CR, an LF right after it belongs to it, a last line without a line end
// counts, the data ends at byte 26). Missing file, or no regular file:
// error 53. With `watch`, it learns how much of the file the count saw free
// of end-of-file marks, so the session's first append need not read it all
// again.
int64_t CountRecords(const std::string& path, AppendWatch* watch = nullptr);

// Appends one record line to the file at `path` (created when missing) in
// one write, under an advisory lock, so that concurrent appends and a
// havensort rewrite never lose or tear a line. A short write is cut back.
// End-of-file marks (26) and null bytes that end a hand-edited file are
// removed first, and a last line without a line end is ended, so the new
// record can be read. An end-of-file mark with other bytes after it would
// hide the record from every reader: nothing is written (kEndMarkInside),
// nor when the line would take the file past the watch's ceiling
// (kPastCeiling); the file is left as it was.
// A field holding a double quote, CR or LF cannot be stored: error 5; no
// regular file at `path` (a FIFO, a device, a directory): error 70.
// While another program holds the lock, `pause` waits between tries (and
// may throw to end the wait); one still held after kLockWaitMs: error 70,
// nothing written.
AppendResult AppendRecord(const std::string& path, const FrequencyRecord& record, const LockPause& pause = {},
                          AppendWatch* watch = nullptr);

}  // namespace freqhaven
