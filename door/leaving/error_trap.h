// The door's one error trap (its log, ERRORS.DOR, is error_log.h).
#pragma once

#include "common/run_error.h"
#include "door/door_context.h"

namespace freqhaven {

// Decides by the error's number and the stage that raised it (ctx.stage).
// Error 57 returns (the door resumes with the next step); everything else
// ends in DoorExit: the error end, or the log entry and LeaveDoor.
void HandleDoorError(DoorContext& ctx, const RunError& error, int stage);
// The leaving sequence as the trap runs it, ending with `status` (a logged
// error's, or a normal end after a 57 no step resumed): an error inside it
// is logged once (a 57 is not), and the program ends with a logged error's
// status without going round again.
[[noreturn]] void LeaveDoorFromTrap(DoorContext& ctx, int status);

// Runs one step of the door under the trap's resume rule: a device I/O
// error (57) inside it is dropped without a message or a log entry, and the
// door goes on with the step after it. Every other error goes on to the trap.
template <class Step>
void RunStep(DoorContext& ctx, Step&& step) {
  const int stage = ctx.stage;
  try {
    step();
  } catch (const RunError& error) {
    if (error.number() != kDeviceIoError) throw;
    ctx.stage = stage;
  }
}

}  // namespace freqhaven
