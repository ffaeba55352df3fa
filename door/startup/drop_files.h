// The BBS drop-file readers: each parses the bytes of its file into the
// caller's fields of the session, and their common completion.
#pragma once

#include "door/door_context.h"
#include "door/startup/drop_file_text.h"

namespace freqhaven {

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

void ParsePcboardSys(const DropFileBytes& file, DoorSession& session);
void ParseCallinfoBbs(const DropFileBytes& file, DoorSession& session);
void ParseDorinfoDef(const DropFileBytes& file, DoorSession& session);
// The record after the node's (nodeRecord) of RBBS's message file.
void ParseRbbsMessageRecord(const DropFileBytes& file, DoorSession& session);

// callerName split at its first blank into the first name and, up to the
// next two blanks, the last name. Without a blank: error 5.
void SplitCallerName(DoorSession& session);

// The caller's first and last name, the locked speed and local mode, from
// what the reader left.
void CompleteCallerFields(DoorContext& ctx);

}  // namespace freqhaven
