#include "door/run_door.h"

#include <new>

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "door/features/title_screen.h"
#include "door/leaving/activity_log.h"
#include "door/leaving/error_trap.h"
#include "door/leaving/local_report.h"
#include "door/startup/auto_node.h"
#include "door/startup/charset_probe.h"
#include "door/startup/command_line.h"
#include "door/startup/colour_offer.h"
#include "door/startup/configuration.h"
#include "door/startup/read_drop_file.h"
#include "door/startup/standalone_caller.h"
#include "door/startup/startup.h"
#include "door/terminal/status_line.h"
#include "door/sysop/login_watch.h"
#include "door/sysop/sysop_watch.h"
#include "door/sysop/time_limit.h"
#include "door/terminal/colour_output.h"
#include "door/terminal/dual_output.h"

namespace freqhaven {
namespace {

inline constexpr const char* kProgramTitle = "Freqhaven 1.00";

// SIGHUP or SIGTERM during a start-up step ends the door before the next
// one (status 3): start-up reads files and opens the line without waiting
// for input, so nothing else would look at the signal until the title
// screen. A wait of no time sees the signal, and a line already hung up.
void EndIfHungUp(DoorContext& ctx) { ctx.waiter.Wait(/*watchLine=*/false, /*timeoutMs=*/0); }

// The start-up steps after the trap is armed, then the title screen, which
// never returns. A 57 in one step goes on with the next.
[[noreturn]] void RunSession(DoorContext& ctx, const std::vector<std::string>& args) {
  DoorSession& s = ctx.session;
  {
    StageScope stage(ctx, kStageStartup);
    s.programTitle = kProgramTitle;
    // How ReadLine erases a typed character: cursor left, blank, cursor
    // left on the local screen; BS, blank, BS to the caller. Set first: a
    // standalone session asks the caller's name during start-up.
    s.localBackspace = "\x1d \x1d";
    s.remoteBackspace = "\b \b";
    RunStep(ctx, [&] { FillColourTable(s); });
    ReadDoorCommandLine(s, args);
    ctx.addLimits = platform::ReadAddLimits(s.standalone);
    // Without a BBS nobody else bounds a caller's time at the door: the
    // login has its seconds from the connection, and idleness is watched
    // unless the sysop says otherwise.
    if (s.standalone) {
      StartLoginClock(ctx);
      ctx.settings.idleMinutes = platform::StandaloneIdleMinutesSetting();
    }
  }
  {
    StageScope stage(ctx, kStageConfig);
    RunStep(ctx, [&] { ReadConfiguration(ctx); });
    EndIfHungUp(ctx);
    RunStep(ctx, [&] { OpenConfiguredPort(ctx); });
    EndIfHungUp(ctx);
    TakeAutoNode(ctx);
  }
  RunStep(ctx, [&] {
    if (s.standalone) {
      ReadStandaloneCaller(ctx);
    } else {
      ReadDropFile(ctx);
    }
    EndIfHungUp(ctx);
    AnnounceWorkstationMode(ctx);
  });
  EndIfHungUp(ctx);
  // A standalone session asked before its name.
  if (!s.standalone) RunStep(ctx, [&] { ProbeCallerCharset(ctx); });
  {
    StageScope stage(ctx, kStageRbbs);
    RunStep(ctx, [&] { ChooseColourOutput(ctx); });
    RunStep(ctx, [&] { StartSessionClock(ctx); });
    CapitaliseWords(s.callerFirstName);
    CapitaliseWords(s.callerLastName);
    s.timeOn = ctx.clock.TimeOfDay();
    if (s.snoopOn != 0 || !s.IsRemote()) RunStep(ctx, [&] { DrawStatusLine(ctx); });
  }
  StageScope stage(ctx, kStageFeatures);
  OfferColour(ctx);
  LogEntering(ctx);
  ShowTitleScreen(ctx);
}

int RunFrame(DoorContext& ctx, const std::vector<std::string>& args) {
  // The terminal routines serve the sysop's keys between any two steps and
  // look at the caller's time and idleness while they wait.
  ctx.watch = &SysopWatch();
  try {
    // Before the trap exists: without the database the door cannot start.
    try {
      ctx.session.recordCount = CountRecords(DatabasePath(), &ctx.session.databaseWatch);
    } catch (const RunError& error) {
      if (error.number() == kFileNotFound) {
        ReportLocally(ctx, std::string("File not found error: ") + kDatabaseFileName);
      } else {
        ReportLocally(ctx, SystemReport(error));
      }
      return kExitErrorEnd;
    }
    EndIfHungUp(ctx);
    try {
      RunSession(ctx, args);
    } catch (const RunError& error) {
      HandleDoorError(ctx, error, ctx.stage);
      // A 57 that no step resumed: the step that failed is gone, so the
      // caller is handed back through the leaving screens.
      LeaveDoorFromTrap(ctx, kExitNormal);
    } catch (const std::bad_alloc&) {
      HandleDoorError(ctx, RunError(kOutOfMemory), ctx.stage);
    }
  } catch (const DoorExit& exit) {
    return exit.status;
  } catch (const platform::CarrierLost&) {
    LogActivity(ctx, "carrier-lost");
    return kExitCarrierLost;
  }
  return kExitNormal;
}

}  // namespace

int RunDoor(DoorContext& ctx, const std::vector<std::string>& args) {
  const int status = RunFrame(ctx, args);
  LogLeaving(ctx, status);
  return status;
}

}  // namespace freqhaven
