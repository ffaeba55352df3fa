#include "door/startup/drop_file_fields.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "common/run_error.h"

namespace freqhaven {

std::string DropFileText::Next() {
  if (pos_ >= bytes_.size()) throw RunError(kInputPastEnd, name_);
  size_t end = bytes_.find('\n', pos_);
  if (end == std::string_view::npos) end = bytes_.size();
  std::string line(bytes_.substr(pos_, end - pos_));
  if (end < bytes_.size() && !line.empty() && line.back() == '\r') line.pop_back();
  pos_ = end + 1;
  return line;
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
