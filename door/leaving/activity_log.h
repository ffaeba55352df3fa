// The door's activity log, FREQHAVEN.LOG: one line for each thing a caller
// or the sysop did, appended by every node of the door directory:
//   yyyy-mm-dd hh:mm:ss node N caller-name event details
// The log is UTF-8 text: caller's texts go in as their code page 437
// characters turned to UTF-8, with control bytes shown as ^X (ESC as ^[),
// so nobody can put a terminal's escape sequences there; a field of an add
// is cut at 200 characters, with the number left out: "...(+N)".
// A log that cannot be written is noted once in ERRORS.DOR and left alone
// for the rest of the session; the session goes on as if it were written.
// With the journal setting each line also goes to the journal, without its
// date and time (the journal has its own), with the event's priority.
#pragma once

#include <string>
#include <string_view>

#include "door/door_context.h"
#include "platform/journal.h"

namespace freqhaven {

inline constexpr const char* kActivityLogName = "FREQHAVEN.LOG";

// `text` with every control byte (0-31, 127) shown as ^ and a letter; still
// code page 437.
std::string LogText(std::string_view text);

// One event with its details (already made safe).
void LogActivity(DoorContext& ctx, std::string_view event, std::string_view details = {},
                 platform::JournalPriority priority = platform::JournalPriority::kInfo);

// The events that carry details of their own.
void LogEntering(DoorContext& ctx);
void LogRecordAdded(DoorContext& ctx, std::string_view frequency, std::string_view description);
// An add that wrote nothing, and why.
void LogAddRefused(DoorContext& ctx, std::string_view frequency, std::string_view description, std::string_view why);
void LogRangeListed(DoorContext& ctx, int lowerBound, int upperBound);
// A caller's list sent instead of the database (FREQHAVEN_FORMATS): its
// file name, the file (for its size) and what list it is (the format and
// the range), logged after the name.
struct SentList {
  std::string_view fileName;
  std::string path;
  std::string detail;
};
// `protocol` is the caller's answer (X, Y or Z); `status` dsz's (-1: it
// could not be run); `list` none when the database was sent.
void LogDownload(DoorContext& ctx, std::string_view protocol, int status, const SentList* list = nullptr);
// A download the session's end stopped: `exitStatus` is the door's (F8,
// the caller's time, a hang-up).
void LogDownloadStopped(DoorContext& ctx, std::string_view protocol, int exitStatus, const SentList* list = nullptr);
void LogTimeChange(DoorContext& ctx, double minutes);
void LogErrorLogged(DoorContext& ctx, int number, int stage, const std::string& device);
// The last line of a session: the exit status and what it means.
void LogLeaving(DoorContext& ctx, int status);

}  // namespace freqhaven
