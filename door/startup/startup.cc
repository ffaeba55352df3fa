#include "door/startup/startup.h"

#include <new>

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "door/features/features.h"
#include "door/startup/drop_files.h"
#include "door/startup/error_trap.h"
#include "door/startup/local_report.h"
#include "door/startup/colour_offer.h"
#include "door/sysop/session_clock.h"
#include "door/sysop/time_limit.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/serial_port.h"

namespace freqhaven {
namespace {

inline constexpr const char* kProgramTitle = "Freqhaven 1.00";

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Port 1 or 2 when the configuration names it exactly; anything else
// (COM0, COM3, com1) opens nothing.
void OpenConfiguredPort(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  int port = s.portName == "COM1" ? 1 : s.portName == "COM2" ? 2 : 0;
  s.portOpen = kFalse;
  if (port == 0) return;
  // Speed 0 keeps the line as the BBS set it.
  SerialOpen(ctx, port, 0, 0, 0, s.flowControl);
  s.portOpen = kTrue;
}

// The start-up steps after the trap is armed, then the title screen, which
// never returns. A 57 in one step goes on with the next.
[[noreturn]] void RunSession(DoorContext& ctx, const std::vector<std::string>& args) {
  DoorSession& s = ctx.session;
  {
    StageScope stage(ctx, kStageStartup);
    // F9 needs no registration: the terminal routines serve it between
    // any two steps (ServeSysopKeys).
    s.programTitle = kProgramTitle;
    RunStep(ctx, [&] { FillColourTable(s); });
    ReadCommandLine(s, CommandLineTail(args));
  }
  {
    StageScope stage(ctx, kStageConfig);
    RunStep(ctx, [&] { ReadConfiguration(ctx); });
    RunStep(ctx, [&] { OpenConfiguredPort(ctx); });
  }
  RunStep(ctx, [&] { ReadDropFile(ctx); });
  {
    StageScope stage(ctx, kStageRbbs);
    RunStep(ctx, [&] { StartSessionClock(ctx); });
    RunStep(ctx, [&] { StartTimeLimit(ctx); });
    CapitaliseWords(s.callerFirstName);
    CapitaliseWords(s.callerLastName);
    s.timeOn = ctx.clock.TimeOfDay();
    // How ReadLine erases a typed character: cursor left, blank, cursor
    // left on the local screen; BS, blank, BS to the caller.
    s.localBackspace = "\x1d \x1d";
    s.remoteBackspace = "\b \b";
    if (s.snoopOn != 0 || s.localMode == 1) RunStep(ctx, [&] { DrawStatusLine(ctx); });
  }
  StageScope stage(ctx, kStageFeatures);
  OfferColour(ctx);
  ShowTitleScreen(ctx);
}

}  // namespace

void CapitaliseWords(std::string& text) {
  bool afterLetter = false;
  for (char& c : text) {
    if (!afterLetter && IsLower(c)) {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (afterLetter && IsUpper(c)) {
      c = static_cast<char>(c - 'A' + 'a');
    }
    afterLetter = IsLower(c) || IsUpper(c);
  }
}

int RunDoor(DoorContext& ctx, const std::vector<std::string>& args) {
  // Before the trap exists: without the database the door cannot start.
  try {
    ctx.session.recordCount = CountRecords(DatabasePath());
  } catch (const RunError& error) {
    if (error.number() == kFileNotFound) {
      ReportLocally(ctx, std::string("File not found error: ") + kDatabaseFileName);
    } else {
      ReportLocally(ctx, SystemReport(error));
    }
    return kExitErrorEnd;
  }

  try {
    try {
      RunSession(ctx, args);
    } catch (const RunError& error) {
      HandleDoorError(ctx, error, ctx.stage);
      // A 57 that no step resumed: the step that failed is gone, so the
      // caller is handed back through the leaving screens.
      LeaveDoorFromTrap(ctx);
    } catch (const std::bad_alloc&) {
      HandleDoorError(ctx, RunError(kOutOfMemory), ctx.stage);
      LeaveDoorFromTrap(ctx);
    }
  } catch (const DoorExit& exit) {
    return exit.status;
  } catch (const platform::CarrierLost&) {
    return kExitCarrierLost;
  }
  return kExitNormal;
}

}  // namespace freqhaven
