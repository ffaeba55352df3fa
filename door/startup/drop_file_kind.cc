/*
 * Derives the BBS type from the last part of a path, so that a drop file given on the command line
 * picks its own reader.
 */
#include "door/startup/drop_file_kind.h"

#include "common/ascii_case.h"

namespace freqhaven {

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
    // The name is the same for both layouts; without the exact keyword PCB14 the version-12 one is
    // read.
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
  // The result is not needed: with an unknown name the path is still replaced and the type stays.
  SelectBbsTypeByName(s, s.dropFilePath);
}

}  // namespace freqhaven
