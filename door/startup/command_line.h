// The door's command line: what a BBS's door set-up names (the drop file,
// the node, the caller's line), then the node number and a locked line
// speed in the tail.
#pragma once

#include <string>
#include <vector>

#include "door/door_session.h"

namespace freqhaven {

// The options a BBS's door set-up passes with its placeholders filled in.
// They are taken out before the tail rules see the command line, so a
// path keeps its case and a "/c" in it is no speed switch.
struct HostOptions {
  std::string dropFile;  // --dropfile=PATH or -D PATH
  std::string node;      // --node=N
  bool nodeGiven = false;
  std::string line;      // --line=FORM
  // --node=auto: the door takes the lowest free node itself.
  bool nodeAuto = false;
  // A session without a drop file, and the caller's name for it.
  bool standalone = false;  // --standalone
  std::string caller;       // --caller=NAME
};

// Takes the host's options out of `args`; every other word stays, in order.
// A later option of the same name wins; an empty value counts as none.
HostOptions TakeHostOptions(std::vector<std::string>& args);

// The command-line tail as the door takes it: arguments joined by single
// blanks, upper-cased, leading blanks removed.
std::string CommandLineTail(const std::vector<std::string>& args);
// Fills nodeGiven, nodeRecord, nodeText and lockedSpeed from the tail.
void ReadCommandLine(DoorSession& session, const std::string& tail);
// The whole command line: the host's options into the session
// (commandDropFile, commandLineForm, the node as a leading node number
// would give it), the tail rules on the rest.
void ReadDoorCommandLine(DoorSession& session, std::vector<std::string> args);

// The node as a leading node number of the tail gives it.
void TakeNodeNumber(DoorSession& session, double node);

// What --help prints.
extern const char* const kDoorUsage;

}  // namespace freqhaven
