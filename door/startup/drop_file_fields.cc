/*
 * Range-checks two numbers taken from a drop file, the node and the minutes left, before the
 * session uses them.
 */
#include "door/startup/drop_file_fields.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace freqhaven {

void TakeDropFileNode(DoorSession& session, std::string_view text) {
  if (session.nodeGiven != kFalse) return;
  const double node = std::trunc(NumericValue(text));
  if (!(node >= 1 && node <= kMaxDropFileNode)) return;
  // Node 3 selects record 4.
  session.nodeRecord = node + 1;
  session.nodeText = NumberText(node);
}

double MinutesLeftOf(double minutes) {
  if (!(minutes > 0)) return 0;
  return std::min(minutes, kMaxMinutesLeft);
}

}  // namespace freqhaven
