#include "door/startup/drop_files.h"

#include <string>

#include "common/numeric.h"
#include "common/run_error.h"
#include "door/startup/door32_sys.h"
#include "door/startup/door_sys.h"

namespace freqhaven {
namespace {

bool EndsWith(const std::string& text, const char* end) {
  const std::string e(end);
  return text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// A field's numeric value as a whole number the session can hold.
int64_t WholeValue(const std::string& text) {
  double v = NumericValue(text);
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

DropFileReader ChooseDropFileReader(const DoorSession& s) {
  switch (s.bbsType) {
    case BbsType::PCBoard:
    case BbsType::Unknown:
      return {kStagePcboard, ParsePcboardSys};
    case BbsType::Wildcat:
      if (EndsWith(s.dropFilePath, "BBS")) return {kStageCallinfo, ParseCallinfoBbs};
      [[fallthrough]];
    case BbsType::QuickBbs:
      if (EndsWith(s.dropFilePath, "DEF")) return {kStageDorinfo, ParseDorinfoDef};
      [[fallthrough]];
    case BbsType::Rbbs:
      break;
    case BbsType::Door32:
      return {kStageDoor32, ParseDoor32Sys};
    case BbsType::DoorSys:
      return {kStageDoorSys, ParseDoorSys};
  }
  return {kStageRbbs, ParseRbbsMessageRecord};
}

void ParsePcboardSys(const DropFileBytes& file, DoorSession& s) {
  const std::string r = DropRecord(file, 1);
  s.snoopOn = WholeValue(r.substr(0, 2));
  if (s.pcboardV14) {
    s.colourMode = r[11] == 'Y' ? 2 : 1;
    s.connectSpeed = r.substr(18, 5);
    s.callerName = r.substr(84, 25);
  } else {
    s.colourMode = NumericValue(r.substr(56, 2)) != 0 ? 2 : 0;
    s.connectSpeed = r.substr(10, 4);
    s.callerName = r.substr(14, 27);
  }
  s.colourCapable = true;
}

void ParseCallinfoBbs(const DropFileBytes& dropFile, DoorSession& s) {
  DropFileLines file(dropFile);
  std::string line28;
  for (int n = 1; n <= 31; ++n) {
    std::string line = file.Next();
    switch (n) {
      case 1:
        if (line == "Sysop") line = "SYSOP";
        s.callerName = line + "   ";
        break;
      case 6:
        s.colourMode = StartsWith(line, "COL") ? 2 : 1;
        break;
      case 27:
        s.colourCapable = NumericValue(line) != 7;
        if (!s.colourCapable) s.colourMode = 1;
        break;
      case 28:
        line28 = line;
        break;
      case 31:
        s.connectSpeed = line;
        break;
    }
  }
  if (StartsWith(line28, "LOC")) s.connectSpeed = line28;
  s.snoopOn = -1;
}

void ParseDorinfoDef(const DropFileBytes& dropFile, DoorSession& s) {
  DropFileLines file(dropFile);
  std::string port, firstName;
  for (int n = 1; n <= 12; ++n) {
    std::string line = file.Next();
    switch (n) {
      case 4:
        port = line;
        break;
      case 5:
        s.connectSpeed = line;
        s.colourCapable = line.find('E') == std::string::npos;
        if (port == "COM0" || port.empty()) s.connectSpeed = "0";
        break;
      case 7:
        firstName = line;
        break;
      case 8:
        s.callerName = firstName + " " + line;
        break;
      case 10: {
        double g = NumericValue(line);
        s.colourMode = 1;
        if (g == 2) s.colourMode = 2;
        if (g == 1 && s.nodeGiven == kFalse) s.colourMode = 2;
        break;
      }
    }
  }
  s.snoopOn = -1;
  s.connectSpeed = NumberText(NumericValue(s.connectSpeed));
}

void ParseRbbsMessageRecord(const DropFileBytes& file, DoorSession& s) {
  const std::string r = DropRecord(file, s.nodeRecord);
  s.callerName = r.substr(0, 31);
  s.colourCapable = NumericValue(r.substr(41, 2)) != 0;
  s.colourMode = static_cast<int>(WholeValue(r.substr(52, 2)));
  s.snoopOn = WholeValue(r.substr(57, 2));
  s.connectSpeed = r.substr(59, 4);
}

void CompleteCallerFields(DoorContext& ctx) {
  StageScope stage(ctx, kStageRbbs);
  DoorSession& s = ctx.session;
  const size_t p = s.callerName.find(' ');
  // No blank: the first name would end before the text begins.
  if (p == std::string::npos) throw RunError(kIllegalFunctionCall, "caller name without a blank");
  const std::string padded = s.callerName + "  ";
  const size_t q = padded.find("  ", p + 1);
  s.callerFirstName = s.callerName.substr(0, p);
  s.callerLastName = padded.substr(p + 1, q - (p + 1));

  if (s.lockedSpeed != 0 && NumericValue(s.connectSpeed) != 0) s.connectSpeed = NumberText(s.lockedSpeed);
  s.localMode = 0;
  if (s.callerFirstName == "SYSOP") {
    if (!ctx.line.CarrierPresent()) s.localMode = 1;
    s.callerFirstName = s.sysopFirstName;
    s.callerLastName = s.sysopLastName;
  }
  if (NumericValue(s.connectSpeed) < 1) s.localMode = 1;
}

}  // namespace freqhaven
