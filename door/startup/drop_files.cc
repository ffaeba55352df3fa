/*
 * Turns a drop file's bytes into the caller's fields of the session. ChooseDropFileReader picks a
 * parser and its stage from the BBS type and, for some types, the path's ending.
 * CompleteCallerFields has to run after the parser, since it splits callerName and settles the
 * locked speed and local mode from connectSpeed as the parser left them.
 */
#include "door/startup/drop_files.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ascii_case.h"
#include "common/numeric.h"
#include "common/run_error.h"
#include "door/startup/chain_txt.h"
#include "door/startup/door32_sys.h"
#include "door/startup/door_sys.h"

namespace freqhaven {
namespace {

// Without regard to case: a path from the command line keeps its own.
bool EndsWith(const std::string& text, const char* end) {
  // `end` must be in upper case, since only the text's tail is folded.
  const std::string e(end);
  if (text.size() < e.size()) return false;
  std::string tail = text.substr(text.size() - e.size());
  UpperCaseAscii(tail);
  return tail == e;
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// A field's numeric value as a whole number the session can hold.
int64_t WholeValue(const std::string& text) {
  double v = NumericValue(text);
  // A NaN fails this test too. The bounds lie just inside the range of int64_t, beyond which the
  // cast would be undefined.
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return static_cast<int64_t>(v);
}

// A two-byte little-endian signed integer (BASIC's MKI$).
double BinaryInteger(std::string_view b) {
  // The casts keep bytes above 0x7f from extending their sign. D0 07 gives 0x07D0 = 2000; FF FF
  // gives 65535 - 65536 = -1.
  const int v = static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

// A four-byte Microsoft Binary Format single (BASIC's MKS$): the exponent
// in the last byte (0 means zero, bias 129 with the leading 1 implied),
// the sign in the top bit of the byte before it.
double MbfSingle(std::string_view b) {
  const auto e = static_cast<unsigned char>(b[3]);
  if (e == 0) return 0;
  const uint32_t mantissa = (static_cast<uint32_t>(static_cast<unsigned char>(b[2]) & 0x7f) << 16) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(b[1])) << 8) |
                            static_cast<unsigned char>(b[0]);
  // 8388608 is 2^23, the mantissa's range. Bytes 00 00 61 8C: e = 140 and the fraction is 97/128,
  // so (1 + 97/128) * 2^11 = 3600.
  const double v = std::ldexp(1.0 + mantissa / 8388608.0, e - 129);
  return (static_cast<unsigned char>(b[2]) & 0x80) ? -v : v;
}

// The version-12 record keeps times in seconds: when the caller logged
// on, the time allowed, and when the caller left for the door (both times
// of day, so a call across midnight wraps).
double Pcboard12MinutesLeft(const std::string& r) {
  // Blank fields, four 0x20 bytes each, decode to about 1.25 * 2^-97, which floor brings to 0.
  const double logOn = std::floor(MbfSingle(std::string_view(r).substr(72, 4)));
  const double allowed = std::floor(MbfSingle(std::string_view(r).substr(76, 4)));
  const double toDoor = std::floor(MbfSingle(std::string_view(r).substr(80, 4)));
  double used = toDoor - logOn;
  // Logged on at 85800 and at the door at 300: -85500 + 86400 = 900 seconds used.
  if (used < 0) used += 86400;
  return (allowed - used) / 60;
}

}  // namespace

DropFileReader ChooseDropFileReader(const DoorSession& s) {
  switch (s.bbsType) {
    case BbsType::PCBoard:
    case BbsType::Unknown:
      return {kStagePcboard, ParsePcboardSys, "PCBOARD.SYS"};
    case BbsType::Wildcat:
      // A path that ends in neither BBS nor DEF falls through both cases to the RBBS reader.
      if (EndsWith(s.dropFilePath, "BBS")) return {kStageCallinfo, ParseCallinfoBbs, "CALLINFO.BBS"};
      [[fallthrough]];
    case BbsType::QuickBbs:
      if (EndsWith(s.dropFilePath, "DEF")) return {kStageDorinfo, ParseDorinfoDef, "DORINFOx.DEF"};
      [[fallthrough]];
    case BbsType::Rbbs:
      break;
    case BbsType::Door32:
      return {kStageDoor32, ParseDoor32Sys, "DOOR32.SYS"};
    case BbsType::DoorSys:
      return {kStageDoorSys, ParseDoorSys, "DOOR.SYS"};
    case BbsType::Chain:
      return {kStageChain, ParseChainTxt, "CHAIN.TXT"};
  }
  return {kStageRbbs, ParseRbbsMessageRecord, "RBBS"};
}

void ParsePcboardSys(const DropFileBytes& file, DoorSession& s) {
  const std::string r = DropRecord(file, 1);
  s.snoopOn = WholeValue(r.substr(0, 2));
  if (s.pcboardV14) {
    s.colourMode = r[11] == 'Y' ? 2 : 1;
    s.connectSpeed = r.substr(18, 5);
    s.callerName = r.substr(84, 25);
    s.minutesLeft = BinaryInteger(std::string_view(r).substr(109, 2));
  } else {
    s.colourMode = NumericValue(r.substr(56, 2)) != 0 ? 2 : 0;
    s.connectSpeed = r.substr(10, 4);
    s.callerName = r.substr(14, 27);
    s.minutesLeft = Pcboard12MinutesLeft(r);
  }
  s.colourCapable = true;
}

void ParseCallinfoBbs(const DropFileBytes& dropFile, DoorSession& s) {
  DropFileLines file(dropFile);
  std::string line28;
  // All 31 lines are read, so a shorter file fails even if the lines it lacks are not used.
  for (int n = 1; n <= 31; ++n) {
    std::string line = file.Next();
    switch (n) {
      case 1:
        if (line == "Sysop") line = "SYSOP";
        // The added blanks give SplitCallerName its separator for a one-word name, whose last name
        // then comes out empty.
        s.callerName = line + "   ";
        break;
      case 5:
        s.minutesLeft = NumericValue(line);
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
        // Graphics 1 counts as colour only when no node number was given; 2 does in either case.
        if (g == 1 && s.nodeGiven == kFalse) s.colourMode = 2;
        break;
      }
      case 12:
        s.minutesLeft = NumericValue(line);
        break;
    }
  }
  s.snoopOn = -1;
  // Cuts "38400 BAUD,N,8,1" down to its number, " 38400".
  s.connectSpeed = NumberText(NumericValue(s.connectSpeed));
}

void ParseRbbsMessageRecord(const DropFileBytes& file, DoorSession& s) {
  // minutesLeft is not set by this parser, so the session keeps the value it had.
  const std::string r = DropRecord(file, s.nodeRecord);
  s.callerName = r.substr(0, 31);
  s.colourCapable = NumericValue(r.substr(41, 2)) != 0;
  s.colourMode = static_cast<int>(WholeValue(r.substr(52, 2)));
  s.snoopOn = WholeValue(r.substr(57, 2));
  s.connectSpeed = r.substr(59, 4);
}

void SplitCallerName(DoorSession& s) {
  const size_t p = s.callerName.find(' ');
  // No blank: the first name would end before the text begins.
  if (p == std::string::npos) throw RunError(kIllegalFunctionCall, "caller name without a blank");
  // The two added blanks make the search below succeed for any name, even one whose only blank is
  // its last character. Single blanks do not end the last name: "MARY ANN LEE" gives "ANN LEE".
  const std::string padded = s.callerName + "  ";
  const size_t q = padded.find("  ", p + 1);
  s.callerFirstName = s.callerName.substr(0, p);
  s.callerLastName = padded.substr(p + 1, q - (p + 1));
}

void CompleteCallerFields(DoorContext& ctx) {
  // An error in the split is reported at this stage whichever reader ran.
  StageScope stage(ctx, kStageRbbs);
  DoorSession& s = ctx.session;
  SplitCallerName(s);

  // A speed whose value is 0, such as "Local", is kept; the locked speed would hide it from the
  // last test below.
  if (s.lockedSpeed != 0 && NumericValue(s.connectSpeed) != 0) s.connectSpeed = NumberText(s.lockedSpeed);
  s.localMode = 0;
  if (s.callerFirstName == "SYSOP") {
    if (!ctx.line.CarrierPresent()) s.localMode = 1;
    s.callerFirstName = s.sysopFirstName;
    s.callerLastName = s.sysopLastName;
  }
  // Applies to the sysop as well, even with a carrier present.
  if (NumericValue(s.connectSpeed) < 1) s.localMode = 1;
}

}  // namespace freqhaven
