// The one session record of a door run: configuration items, the caller's
// fields from the drop file, port and mode flags, colour state.
#pragma once

#include <cstdint>
#include <string>

#include "common/database/frequency_file.h"

namespace freqhaven {

enum class BbsType { Unknown = 0, PCBoard = 1, QuickBbs = 2, Rbbs = 3, Wildcat = 4, Door32 = 5, DoorSys = 6, Chain = 7 };

// Flags compared with -1 use -1 for true and 0 for false.
inline constexpr int kTrue = -1;
inline constexpr int kFalse = 0;

struct DoorSession {
  // freqhaven.cfg
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string bbsTypeKeyword;
  std::string bbsName;
  std::string dropFilePath;
  std::string portName;
  int flowControl = 0;
  // The optional eighth line of freqhaven.cfg: the BBS's telephone number
  // shown on the title screen; empty without it.
  std::string bbsPhone;

  // Derived at start-up.
  BbsType bbsType = BbsType::Unknown;
  bool pcboardV14 = false;
  int portOpen = kFalse;
  int nodeGiven = kFalse;
  double nodeRecord = 2;
  std::string nodeText = " 1";
  double lockedSpeed = 0;
  std::string programTitle;
  std::string timeOn;

  // From the drop file.
  std::string callerName;
  std::string callerFirstName;
  std::string callerLastName;
  std::string connectSpeed;
  int colourMode = 0;
  int64_t snoopOn = 0;
  int localMode = 0;
  // Whether a caller is on the line: not the sysop at the workstation.
  bool IsRemote() const { return localMode != 1; }
  // Whether the drop file says that the caller's line can carry colour.
  bool colourCapable = false;
  // Minutes the BBS leaves the caller for this call; 0 when the drop file
  // gives none.
  double minutesLeft = 0;
  // DOOR32.SYS lines 1 and 2: how the BBS hands over the caller's line
  // (comm type 0 local or standard input and output, 1 serial, 2 telnet)
  // and the descriptor it leaves open (below 0: none).
  int door32CommType = 0;
  int door32Handle = -1;
  // DOOR32.SYS line 4: the BBS package that wrote it, with its version.
  std::string door32Software;
  // What a BBS's door set-up put on the command line: the drop file and the
  // caller's line (empty: line 5 of freqhaven.cfg, the port's setting).
  std::string commandDropFile;
  std::string commandLineForm;
  // --node=auto: the door takes the lowest free node at start-up.
  bool nodeAuto = false;
  // --standalone: no BBS and no drop file; the caller's name from the
  // rlogin handshake, --caller (commandCaller) or asked on the line.
  bool standalone = false;
  std::string commandCaller;
  // A door server's "[TAG]" before the caller's name (the caller's BBS):
  // kept for the activity log, never shown as part of the name.
  std::string callerTag;
  // The caller's character set the door found by asking the terminal
  // ("utf8", "cp437"); empty when it did not ask.
  std::string callerCharset;
  // The terminal had not answered when the probe gave up: an answer that
  // comes at the name prompt or on the title screen still counts.
  bool charsetAnswerLate = false;
  // The kind of drop file that was read ("DOOR32.SYS"), for the activity log.
  std::string dropFileKind;

  // The caller's time. Times are seconds on the monotonic clock, so a
  // session across midnight is timed right.
  int timeLimitOn = 0;          // 1 when the door ends the session on time
  double sessionDeadline = 0;   // when the caller's time runs out
  int timeWarningMinutes = 5;   // a warning comes when the minutes left fall below it
  bool timeLimitExceeded = false;
  // The idle watch: when the last key came (or the wait began), and
  // whether the caller has been warned since.
  long long idleSinceMs = 0;
  bool idleWarned = false;
  // A key came since the idle watch last looked.
  bool keyTypedUnseen = false;
  // --standalone: by when (monotonic milliseconds) the caller must have
  // given a name and seen the title screen; 0 once that is done, or without
  // such a bound.
  long long loginDeadlineMs = 0;

  std::string localBackspace;
  std::string remoteBackspace;

  // Output state.
  int currentColour = 0;
  int backgroundColour = 0;
  int ansiColourOn = 0;
  int pcColourOfAnsi[32] = {};

  // The database.
  int64_t recordCount = 0;
  // Records this session added, and what its appends have seen of the file.
  int64_t recordsAdded = 0;
  AppendWatch databaseWatch;
  // A file that hides new records was noted in ERRORS.DOR this session.
  bool databaseDamageNoted = false;
};

}  // namespace freqhaven
