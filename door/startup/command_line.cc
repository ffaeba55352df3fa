/*
 * Turns the door's arguments into session fields in two passes. TakeHostOptions first lifts out
 * the dashed options; what is left is joined into one upper-case tail, from which ReadCommandLine
 * takes the node number and the locked speed. ReadDoorCommandLine runs both and lets a --node
 * number win over the one in the tail.
 */
#include "door/startup/command_line.h"

#include <cmath>
#include <string_view>

#include "common/ascii_case.h"
#include "common/numeric.h"

namespace freqhaven {
namespace {

// The value of `word` when it is `--name=value`.
bool OptionValue(const std::string& word, std::string_view name, std::string& value) {
  // The 3 counts the two dashes and the equals sign. For "node" a word needs at least 7
  // characters, so "--node=" matches with an empty value.
  if (word.size() < name.size() + 3 || word.compare(0, 2, "--") != 0 || word.compare(2, name.size(), name) != 0 ||
      word[name.size() + 2] != '=')
    return false;
  value = word.substr(name.size() + 3);
  return true;
}

bool IsAuto(std::string value) {
  UpperCaseAscii(value);
  return value == "AUTO";
}

}  // namespace

// Records are numbered one above nodes: node 3 gives record 4. Zero or a negative number counts as
// not given and falls back to record 2, which is node 1.
void TakeNodeNumber(DoorSession& session, double node) {
  session.nodeGiven = node > 0 ? kTrue : kFalse;
  session.nodeRecord = node + 1;
  // NaN never comes from NumericValue, but a record number must be a number.
  if (!(session.nodeRecord >= 2)) session.nodeRecord = 2;
  // Worked back from the record, so the text agrees with it after the fallback too.
  session.nodeText = NumberText(session.nodeRecord - 1);
}

// The forms listed here are matched by hand in TakeHostOptions and ReadCommandLine, so a change to
// one needs the other.
const char* const kDoorUsage =
    "usage: freqhaven [--dropfile=PATH | -D PATH] [--node=N | --node=auto]\n"
    "                 [--line=FORM] [NODE] [/C | /C=SPEED]\n"
    "       freqhaven --standalone [--caller=NAME] [--node=N | --node=auto]\n"
    "                 [--line=FORM]\n"
    "       freqhaven --help | --version\n"
    "The Freqhaven door, started by a BBS for one caller in the door's directory\n"
    "(freqhaven.cfg, FREQHAVEN.DAT, ERRORS.DOR, FREQHAVEN.LOG).\n"
    "  --dropfile=PATH  the drop file to read instead of line 5 of freqhaven.cfg;\n"
    "                   its name tells its kind (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF,\n"
    "                   CALLINFO.BBS, PCBOARD.SYS, CHAIN.TXT)\n"
    "  --node=N         the node number\n"
    "  --node=auto      the lowest free node from 1 to FREQHAVEN_NODES (16), held\n"
    "                   by a lock on NODEn.LCK for the session\n"
    "  --line=FORM      the caller's line, winning over FREQHAVEN_COMn and DOOR32.SYS:\n"
    "                   a device path, stdio, fd:N, telnet:fd:N, rlogin:fd:N or\n"
    "                   tcp:HOST:PORT\n"
    "  --standalone     a session without a BBS or drop file: the caller's name from\n"
    "                   the rlogin handshake, --caller, or asked on the line\n"
    "  --caller=NAME    the caller's name for --standalone\n"
    "NODE is the node number; /C or /C=SPEED a locked port speed. FREQHAVEN_COM1\n"
    "and FREQHAVEN_COM2 name the caller's line in the same forms.\n"
    "See freqhaven(1).\n";

// Removes the options it knows from `args` and leaves the other words there in their order. When
// an option is repeated, the last one wins.
HostOptions TakeHostOptions(std::vector<std::string>& args) {
  HostOptions options;
  std::vector<std::string> rest;
  std::string value;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A -D with no word after it is not taken as an option and stays among the rest.
    if (word == "-D" && i + 1 < args.size()) {
      options.dropFile = args[++i];
    } else if (OptionValue(word, "dropfile", value)) {
      options.dropFile = value;
    } else if (OptionValue(word, "node", value)) {
      options.nodeAuto = IsAuto(value);
      // "auto" clears any number from an earlier --node, so nodeGiven and nodeAuto are never both
      // true.
      options.node = options.nodeAuto ? std::string() : value;
      options.nodeGiven = !options.node.empty();
    } else if (word == "--standalone") {
      options.standalone = true;
    } else if (OptionValue(word, "caller", value)) {
      options.caller = value;
    } else if (OptionValue(word, "line", value)) {
      options.line = value;
    } else {
      rest.push_back(word);
    }
  }
  args = std::move(rest);
  return options;
}

// The words "3" and "/c=9600" become "3 /C=9600"; upper case lets ReadCommandLine look for "/C"
// alone.
std::string CommandLineTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  UpperCaseAscii(tail);
  size_t start = tail.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : tail.substr(start);
}

void ReadCommandLine(DoorSession& session, const std::string& tail) {
  TakeNodeNumber(session, NumericValue(tail));

  session.lockedSpeed = 0;
  // A bare /C means 19200; a speed after "/C=" replaces it below.
  if (tail.find("/C") != std::string::npos) session.lockedSpeed = 19200;
  size_t equals = tail.find("/C=");
  if (equals != std::string::npos) {
    std::string speed = tail.substr(equals + 3, 5);
    // A tail that ends in "/C=" has no speed to read and keeps the 19200.
    if (!speed.empty()) session.lockedSpeed = NumericValue(speed);
  }
}

void ReadDoorCommandLine(DoorSession& session, std::vector<std::string> args) {
  // The options must go before the tail is read: a path such as /CALLS/DOOR.SYS in --dropfile
  // would otherwise be found as a /C switch.
  const HostOptions options = TakeHostOptions(args);
  ReadCommandLine(session, CommandLineTail(args));
  session.commandDropFile = options.dropFile;
  session.commandLineForm = options.line;
  session.nodeAuto = options.nodeAuto;
  session.standalone = options.standalone;
  session.commandCaller = options.caller;
  // Comes after ReadCommandLine, which has already set a node from the tail. With --node=auto this
  // is skipped, and TakeAutoNode sets the number once the line is open.
  if (options.nodeGiven) {
    std::string node = options.node;
    UpperCaseAscii(node);
    TakeNodeNumber(session, NumericValue(node));
  }
}

}  // namespace freqhaven
