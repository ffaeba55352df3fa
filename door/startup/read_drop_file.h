// Start-up's reading of the drop file: which kind it is (freqhaven.cfg's
// BBS type, or the name of a file the command line gives), its reader, and
// the caller's fields completed from what the reader left.
#pragma once

#include <string>

#include "door/door_context.h"
#include "door/startup/drop_file_io.h"

namespace freqhaven {

// The BBS type that the name of the file at `path` tells, without regard
// to case: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CALLINFO.BBS, PCBOARD.SYS
// (its version still from freqhaven.cfg's keyword) or CHAIN.TXT. False for
// any other name, which leaves the session's type as the keyword chose it.
bool SelectBbsTypeByName(DoorSession& session, const std::string& path);

// A drop file given on the command line replaces line 5 of freqhaven.cfg,
// kept exactly as given (never upper-cased), and its name decides the
// reader. Nothing changes without one.
void TakeCommandLineDropFile(DoorSession& session);

// One reader: the stage its file is read and parsed at, its parser, and
// the kind of file it reads as the activity log names it.
// A new drop-file format is one more parser and one more case in
// ChooseDropFileReader.
struct DropFileReader {
  int stage;
  void (*parse)(const DropFileBytes& file, DoorSession& session);
  const char* kind;
};

// The reader for the session's BBS type and drop-file name.
DropFileReader ChooseDropFileReader(const DoorSession& session);

// Chooses the reader, reads the file at its stage (found without regard to
// case; missing: error 53) and has it parsed, then completes the caller's
// fields.
void ReadDropFile(DoorContext& ctx);

// callerName split at its first blank into the first name and, up to the
// next two blanks, the last name. Without a blank: error 5.
void SplitCallerName(DoorSession& session);

// The caller's first and last name, the locked speed and local mode, from
// what the reader left.
void CompleteCallerFields(DoorContext& ctx);

}  // namespace freqhaven
