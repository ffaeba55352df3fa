// The items of freqhaven.cfg, read the way a comma-separated text file is.
#pragma once

#include <string>

#include "door/door_context.h"

namespace freqhaven {

inline constexpr const char* kConfigurationFileName = "freqhaven.cfg";

// Fills the configuration fields of `session` from the file's bytes.
// Fewer than seven items: error 62.
void ParseConfiguration(const std::string& bytes, DoorSession& session);
// Reads freqhaven.cfg from the current directory (stage 1001).
void ReadConfiguration(DoorContext& ctx);
void SelectBbsType(DoorSession& session);

}  // namespace freqhaven
