// The door's activity log, FREQHAVEN.LOG: one line for each thing a caller
// or the sysop did, appended by every node of the door directory:
//   yyyy-mm-dd hh:mm:ss node N caller-name event details
// Caller's texts go in as code page 437 bytes with control bytes shown as
// ^X (ESC as ^[), so nobody can put a terminal's escape sequences there.
// A log that cannot be written is noted once in ERRORS.DOR and left alone
// for the rest of the session; the session goes on as if it were written.
#pragma once

#include <string>
#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

inline constexpr const char* kActivityLogName = "FREQHAVEN.LOG";

// `text` with every control byte (0-31, 127) shown as ^ and a letter.
std::string LogText(std::string_view text);

// One event with its details (already made safe).
void LogActivity(DoorContext& ctx, std::string_view event, std::string_view details = {});

// The events that carry details of their own.
void LogEntering(DoorContext& ctx);
void LogRecordAdded(DoorContext& ctx, std::string_view frequency, std::string_view description);
void LogRangeListed(DoorContext& ctx, int lowerBound, int upperBound);
// `protocol` is the caller's answer (X, Y or Z); `status` dsz's (-1: it
// could not be run).
void LogDownload(DoorContext& ctx, std::string_view protocol, int status);
// A caller's export sent instead: its file name, the file (for its size)
// and what list it is (the format and the range).
void LogListDownload(DoorContext& ctx, std::string_view protocol, std::string_view fileName, const std::string& path,
                     std::string_view list, int status);
void LogTimeChange(DoorContext& ctx, double minutes);
void LogErrorLogged(DoorContext& ctx, int number, int stage, const std::string& device);
// The last line of a session: the exit status and what it means.
void LogLeaving(DoorContext& ctx, int status);

}  // namespace freqhaven
