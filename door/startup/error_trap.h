// The door's one error trap and its log, ERRORS.DOR.
#pragma once

#include "common/run_error.h"
#include "door/door_context.h"

namespace freqhaven {

// Decides by the error's number and the stage that raised it (ctx.stage).
// Error 57 returns (the door resumes with the next step); everything else
// ends in DoorExit: the error end, or the log entry and LeaveDoor.
void HandleDoorError(DoorContext& ctx, const RunError& error, int stage);
void AppendErrorLog(DoorContext& ctx, int number, int stage, const std::string& device);

}  // namespace freqhaven
