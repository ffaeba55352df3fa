/*
 * Loads a whole drop file into memory and cuts it into lines or 128-byte records. The cutting
 * works on those bytes alone, and running past their end raises kInputPastEnd with the path the
 * file was found under.
 */
#include "door/startup/drop_file_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/file_names.h"
#include "common/numeric.h"
#include "common/run_error.h"

namespace freqhaven {

DropFileBytes ReadDropFileBytes(const std::string& path) {
  const std::string found = FindFileNoCase(path);
  return DropFileBytes{found, ReadFileBytes(found, kDropFileByteLimit)};
}

std::string DropFileLines::Next() {
  const std::string& s = file_.bytes;
  // A final line end leaves pos_ at the size, so "a\n" gives one line and no empty second one.
  if (pos_ >= s.size()) throw RunError(kInputPastEnd, file_.path);
  size_t end = s.find('\n', pos_);
  std::string line;
  if (end == std::string::npos) {
    // The last line without an end keeps whatever it holds.
    line = s.substr(pos_);
    pos_ = s.size();
  } else {
    line = s.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return line;
}

std::string DropRecord(const DropFileBytes& file, double recordNumber) {
  // Halves go to the even number in the default rounding mode, so 2.5 reads record 2. A NaN fails
  // the negated test below.
  double number = std::nearbyint(recordNumber);
  // Beyond any file this system can hold: past its end.
  if (!(number >= 1 && number <= static_cast<double>(INT64_MAX / kDropRecordLength))) {
    throw RunError(kInputPastEnd, file.path);
  }
  const uint64_t offset = static_cast<uint64_t>(number - 1) * kDropRecordLength;
  // The offset is compared first so that the subtraction cannot wrap below zero.
  if (offset >= file.bytes.size() || file.bytes.size() - offset < kDropRecordLength) {
    throw RunError(kInputPastEnd, file.path);
  }
  return file.bytes.substr(offset, kDropRecordLength);
}

void TakeDropFileNode(DoorSession& session, std::string_view text) {
  if (session.nodeGiven != kFalse) return;
  const double node = std::trunc(NumericValue(text));
  if (!(node >= 1 && node <= kMaxDropFileNode)) return;
  session.nodeRecord = node + 1;
  session.nodeText = NumberText(node);
}

double MinutesLeftOf(double minutes) {
  if (!(minutes > 0)) return 0;
  return std::min(minutes, kMaxMinutesLeft);
}

}  // namespace freqhaven
