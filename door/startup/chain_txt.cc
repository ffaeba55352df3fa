#include "door/startup/chain_txt.h"

#include <string>

#include "common/numeric.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {
namespace {

// Without the blanks a writer may pad a field with.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void ParseChainTxt(const DropFileBytes& dropFile, DoorSession& s) {
  DropFileLines file(dropFile);
  std::string alias;
  bool remote = true;
  for (int n = 1; n <= 21; ++n) {
    const std::string line = file.Next();
    switch (n) {
      case 2:
        alias = line;
        break;
      case 3:
        // One blank more, so that a one-word name splits into a first name
        // and an empty last name.
        s.callerName = (Trimmed(line).empty() ? alias : line) + " ";
        break;
      case 14:
        s.colourMode = NumericValue(line) != 0 ? 2 : 1;
        break;
      case 15:
        remote = NumericValue(line) != 0;
        break;
      case 16:
        // Seconds, written "%8ld.00" with blanks before them.
        s.minutesLeft = MinutesLeftOf(NumericValue(line) / 60);
        break;
      case 20:
        // "KB" (the keyboard) reads as speed 0: a local session.
        s.connectSpeed = Trimmed(line);
        break;
      case 21:
        if (!remote || NumericValue(line) == 0) s.connectSpeed = "0";
        break;
    }
  }
  s.colourCapable = true;
  s.snoopOn = -1;
}

}  // namespace freqhaven
