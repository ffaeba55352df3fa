/*
 * Turns the session's BBS type and drop-file path into a filled-in caller. A command-line path is
 * taken first, since it can change both; the choice of reader then rests on them alone.
 * ReadDropFile runs the chosen parser, which leaves its findings in the session, and
 * CompleteCallerFields works on what it left there. Errors are thrown, not returned, so a failed
 * read or parse never reaches the completing step.
 */
#include "door/startup/read_drop_file.h"

#include "common/ascii_case.h"
#include "common/numeric.h"
#include "common/run_error.h"
#include "door/startup/chain_txt.h"
#include "door/startup/door32_sys.h"
#include "door/startup/door_sys.h"
#include "door/startup/drop_files.h"

namespace freqhaven {
namespace {

// Without regard to case: a path from the command line keeps its own.
bool EndsWith(const std::string& text, const char* end) {
  // `end` must be in upper case, because only the tail of `text` is raised before the two are
  // compared.
  const std::string e(end);
  // Without this test the subtraction below would wrap round for a short text and substr would
  // throw.
  if (text.size() < e.size()) return false;
  std::string tail = text.substr(text.size() - e.size());
  UpperCaseAscii(tail);
  return tail == e;
}

}  // namespace

bool SelectBbsTypeByName(DoorSession& s, const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  UpperCaseAscii(name);
  if (name == "DOOR32.SYS") {
    s.bbsType = BbsType::Door32;
  } else if (name == "DOOR.SYS") {
    s.bbsType = BbsType::DoorSys;
  } else if (name == "CALLINFO.BBS") {
    s.bbsType = BbsType::Wildcat;
  } else if (name == "CHAIN.TXT") {
    s.bbsType = BbsType::Chain;
  } else if (name == "PCBOARD.SYS") {
    s.bbsType = BbsType::PCBoard;
    // Only this branch sets the flag; under the other names it stays as the configuration left it.
    s.pcboardV14 = s.bbsTypeKeyword == "PCB14";
  } else if ((name.size() == 11 || name.size() == 12) && name.compare(0, 7, "DORINFO") == 0 &&
             name.compare(name.size() - 4, 4, ".DEF") == 0) {
    // DORINFO.DEF or DORINFOn.DEF, n the node's digit or letter.
    s.bbsType = BbsType::QuickBbs;
  } else {
    return false;
  }
  return true;
}

void TakeCommandLineDropFile(DoorSession& s) {
  if (s.commandDropFile.empty()) return;
  s.dropFilePath = s.commandDropFile;
  // The result may be dropped: under an unknown name the new path stands and the keyword's type
  // reads it.
  SelectBbsTypeByName(s, s.dropFilePath);
}

DropFileReader ChooseDropFileReader(const DoorSession& s) {
  switch (s.bbsType) {
    case BbsType::PCBoard:
    case BbsType::Unknown:
      return {kStagePcboard, ParsePcboardSys, "PCBOARD.SYS"};
    // The path's ending refines the type: Wildcat with a path in "DEF" falls through to the
    // DORINFO reader, and with neither ending it leaves the switch for the RBBS reader.
    case BbsType::Wildcat:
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

void ReadDropFile(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  const DropFileReader reader = ChooseDropFileReader(s);
  s.dropFileKind = reader.kind;
  {
    StageScope stage(ctx, reader.stage);
    const DropFileBytes file = ReadDropFileBytes(s.dropFilePath);
    reader.parse(file, s);
  }
  CompleteCallerFields(ctx);
}

void SplitCallerName(DoorSession& s) {
  const size_t p = s.callerName.find(' ');
  // No blank: the first name would end before the text begins.
  if (p == std::string::npos) throw RunError(kIllegalFunctionCall, "caller name without a blank");
  // The two added blanks make the search below succeed for any name: "ZED " gives "ZED" and an
  // empty last name.
  const std::string padded = s.callerName + "  ";
  const size_t q = padded.find("  ", p + 1);
  s.callerFirstName = s.callerName.substr(0, p);
  s.callerLastName = padded.substr(p + 1, q - (p + 1));
}

void CompleteCallerFields(DoorContext& ctx) {
  StageScope stage(ctx, kStageRbbs);
  DoorSession& s = ctx.session;
  SplitCallerName(s);

  // A speed of 0 must survive the locked speed, since the last test of this function takes it as
  // the mark of a local caller.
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
