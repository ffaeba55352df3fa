// What a caller types for the database, made safe for its line format.
#pragma once

#include <string>
#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

inline constexpr double kMaxFrequencyValue = 999.9998779296875;

// A double quote becomes an apostrophe and every other control character
// (0 to 31) goes: neither may reach the file, where a quote would end the
// field early and a control character would reach every later caller's
// terminal. The delete character (127) stays.
std::string CleanField(std::string_view typed);

// What a caller is told when nothing is added: the session's adds are used
// up (FREQHAVEN_MAX_ADDS), the database would pass its ceiling
// (FREQHAVEN_MAX_DATABASE_MB), or the file holds an end-of-file mark with
// more after it, which would hide the record from every reader.
inline constexpr const char* kAddsUsedUp = "Sorry, no more frequencies can be added in this call.";
inline constexpr const char* kDatabaseFull = "Sorry, the database is full: your frequency was not added.";
inline constexpr const char* kDatabaseNeedsSysop =
    "Sorry, the database needs the sysop's attention: your frequency was not added.";

void AddFrequency(DoorContext& ctx);

}  // namespace freqhaven
