#include "door/startup/door32_sys.h"

#include <cmath>
#include <string>

#include "common/ascii_case.h"
#include "common/numeric.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {
namespace {

// A comm type or handle as a whole number; beyond any descriptor: none.
int SmallWhole(const std::string& text) {
  const double v = std::trunc(NumericValue(text));
  return v >= -1 && v <= 65535 ? static_cast<int>(v) : -1;
}

}  // namespace

void ParseDoor32Sys(const DropFileBytes& dropFile, DoorSession& s) {
  DropFileLines file(dropFile);
  for (int n = 1; n <= 11; ++n) {
    const std::string line = file.Next();
    switch (n) {
      case 1:
        s.door32CommType = SmallWhole(line);
        break;
      case 2:
        s.door32Handle = SmallWhole(line);
        break;
      case 3:
        // Speed 0 or blank: a local caller, by the same speed rule as the
        // other drop files.
        s.connectSpeed = line;
        break;
      case 4:
        s.door32Software = line;
        break;
      case 6:
        // One blank more, so that a one-word name splits into a first name
        // and an empty last name.
        s.callerName = line + " ";
        break;
      case 9:
        // Minutes as written: some writers put seconds or a placeholder
        // here, and the cap keeps those from overflowing.
        s.minutesLeft = MinutesLeftOf(NumericValue(line));
        break;
      case 10:
        // 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 and up all carry ANSI.
        s.colourMode = NumericValue(line) >= 1 ? 2 : 1;
        break;
      case 11:
        TakeDropFileNode(s, line);
        break;
    }
  }
  s.colourCapable = true;
  s.snoopOn = -1;
}

bool Door32SocketIsRaw(platform::Door32Socket setting, const std::string& software) {
  if (setting != platform::Door32Socket::kAuto) return setting == platform::Door32Socket::kRaw;
  // Its input thread takes the caller's telnet out and its output escapes
  // 255 itself: the door's own telnet would show as junk and double twice.
  const size_t start = software.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  std::string word = software.substr(start, 10);
  UpperCaseAscii(word);
  return word == "SYNCHRONET";
}

}  // namespace freqhaven
