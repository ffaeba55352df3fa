#include "door/startup/door_sys.h"

#include <string>

#include "common/ascii_case.h"
#include "common/numeric.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {
namespace {

// Upper-cased, without the blanks a writer may leave at the end.
std::string Word(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  UpperCaseAscii(text);
  return text;
}

}  // namespace

void ParseDoorSys(const DropFileBytes& dropFile, DoorSession& s) {
  DropFileLines file(dropFile);
  bool localPort = false;
  double seconds = 0;
  for (int n = 1; n <= 31; ++n) {
    const std::string line = file.Next();
    switch (n) {
      case 1: {
        // COM0: alone is the local console. COM0:STDIO and COM0:SOCKETn
        // name a remote caller's stream.
        const std::string port = Word(line);
        localPort = port == "COM0:" || port == "COM0";
        break;
      }
      case 2:
        // Writers put the fixed DTE rate here even for a local session, so
        // the port line decides first.
        s.connectSpeed = localPort ? "0" : line;
        break;
      case 4:
        TakeDropFileNode(s, line);
        break;
      case 10:
        // One blank more, so that a one-word name splits into a first name
        // and an empty last name.
        s.callerName = line + " ";
        break;
      case 18:
        seconds = NumericValue(line);
        break;
      case 19: {
        const double minutes = NumericValue(line);
        s.minutesLeft = MinutesLeftOf(minutes > 0 ? minutes : seconds / 60);
        break;
      }
      case 20:
        s.colourMode = Word(line) == "GR" ? 2 : 1;
        break;
    }
  }
  s.colourCapable = true;
  s.snoopOn = -1;
}

}  // namespace freqhaven
