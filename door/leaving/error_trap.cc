#include "door/leaving/error_trap.h"

#include "door/leaving/activity_log.h"
#include "door/leaving/error_log.h"
#include "door/leaving/leave_door.h"
#include "door/leaving/local_report.h"

namespace freqhaven {
namespace {

// The trap could not do its own work: the door stops with the system's
// report of that error.
[[noreturn]] void StopUntrapped(DoorContext& ctx, const RunError& error) {
  ReportLocally(ctx, SystemReport(error));
  throw DoorExit{kExitUntrapped};
}

void CloseLineIfOpened(DoorContext& ctx) {
  if (ctx.session.portOpen != kTrue) return;
  try {
    ctx.line.Close();
  } catch (const RunError&) {
    // The door ends either way; the line is given back by the host.
  }
}

// One line on the sysop's screen, the line closed when the door opened it,
// and the program ends. Nothing reaches the caller, nothing is logged.
[[noreturn]] void ErrorEnd(DoorContext& ctx, const std::string& message) {
  ReportLocally(ctx, message);
  CloseLineIfOpened(ctx);
  throw DoorExit{kExitErrorEnd};
}

void LogOrStop(DoorContext& ctx, const RunError& error, int stage) {
  try {
    AppendErrorLog(ctx, error.number(), stage, error.device());
    LogErrorLogged(ctx, error.number(), stage, error.device());
  } catch (const RunError& logError) {
    StopUntrapped(ctx, logError);
  }
  // The leaving screens say nothing of it: the sysop reads why after the door.
  ReportAfterTheScreen(ctx, SystemReport(error) + "; logged in " + kErrorLogName);
}

}  // namespace

void LeaveDoorFromTrap(DoorContext& ctx, int status) {
  try {
    LeaveDoor(ctx, status, LeaveCause::kError);
  } catch (const RunError& again) {
    // The trap has sent the session here already: log once, then end
    // rather than going round again.
    if (again.number() != kDeviceIoError) {
      LogOrStop(ctx, again, ctx.stage);
      status = kExitLoggedError;
    }
    CloseLineIfOpened(ctx);
    throw DoorExit{status};
  }
}

void HandleDoorError(DoorContext& ctx, const RunError& error, int stage) {
  const int number = error.number();
  const std::string& path = ctx.session.dropFilePath;
  if (number == kDeviceIoError) return;
  if (number == kFileNotFound && stage == kStageConfig) ErrorEnd(ctx, "ERROR WITH DOOR's DEF FILE");
  if (number == kFileNotFound) ErrorEnd(ctx, "File not found error");
  switch (stage) {
    case kStagePcboard: ErrorEnd(ctx, "ERROR WITH PCBoard.SYS FILE: " + path);
    case kStageCallinfo: ErrorEnd(ctx, "ERROR WITH WILDCAT'S CALLINFO.BBS FILE " + path);
    case kStageDorinfo: ErrorEnd(ctx, "ERROR WITH DORINFOx.DEF FILE " + path);
    case kStageRbbs: ErrorEnd(ctx, "ERROR WITH RBBS's MESSAGE FILE " + path);
    case kStageDoor32: ErrorEnd(ctx, "ERROR WITH DOOR32.SYS FILE " + path);
    case kStageDoorSys: ErrorEnd(ctx, "ERROR WITH DOOR.SYS FILE " + path);
    case kStageChain: ErrorEnd(ctx, "ERROR WITH CHAIN.TXT FILE " + path);
    default: break;
  }
  // Files close as the failed step unwinds; the line stays open for the
  // leaving screens.
  LogOrStop(ctx, error, stage);
  LeaveDoorFromTrap(ctx, kExitLoggedError);
}

}  // namespace freqhaven
