#include "door/startup/command_line.h"

#include <cmath>

#include "common/ascii_case.h"
#include "common/numeric.h"

namespace freqhaven {

std::string CommandLineTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  UpperCaseAscii(tail);
  size_t start = tail.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : tail.substr(start);
}

void ReadCommandLine(DoorSession& session, const std::string& tail) {
  double node = NumericValue(tail);
  session.nodeGiven = node > 0 ? kTrue : kFalse;
  session.nodeRecord = node + 1;
  // NaN never comes from NumericValue, but a record number must be a number.
  if (!(session.nodeRecord >= 2)) session.nodeRecord = 2;
  session.nodeText = NumberText(session.nodeRecord - 1);

  session.lockedSpeed = 0;
  if (tail.find("/C") != std::string::npos) session.lockedSpeed = 19200;
  size_t equals = tail.find("/C=");
  if (equals != std::string::npos) {
    std::string speed = tail.substr(equals + 3, 5);
    if (!speed.empty()) session.lockedSpeed = NumericValue(speed);
  }
}

}  // namespace freqhaven
