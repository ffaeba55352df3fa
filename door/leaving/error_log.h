// The door's error log, ERRORS.DOR: the entries the error trap makes, and
// the ones the activity log and a few steps note without ending the door.
#pragma once

#include <string>

#include "door/door_context.h"

namespace freqhaven {

inline constexpr const char* kErrorLogName = "ERRORS.DOR";

// One entry: the error's number, the program, the date and time, the stage
// and the device or file.
void AppendErrorLog(DoorContext& ctx, int number, int stage, const std::string& device);

}  // namespace freqhaven
