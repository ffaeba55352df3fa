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

void AddFrequency(DoorContext& ctx);

}  // namespace freqhaven
