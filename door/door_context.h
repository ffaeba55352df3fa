// What every routine of the door reaches: the session record and the
// platform layers it runs over. One context per session, owned by the
// program (or by a test), never a global.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/codec/key_decoder.h"
#include "common/codec/key_queue.h"
#include "door/door_session.h"
#include "door/session_watch.h"
#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/input_waiter.h"
#include "platform/local_console.h"
#include "platform/local_keyboard.h"
#include "platform/program_runner.h"
#include "platform/settings.h"

namespace freqhaven {

// Exit statuses of freqhaven.
inline constexpr int kExitNormal = 0;        // the caller left, or a logged error was handled
inline constexpr int kExitErrorEnd = 1;      // the trap's one-line message, missing files
inline constexpr int kExitLoggedError = 2;   // an error was logged, then the door was left
inline constexpr int kExitCarrierLost = 3;   // hang-up, SIGHUP or SIGTERM
inline constexpr int kExitUntrapped = 4;     // an error inside the error trap itself
inline constexpr int kExitTimeLimit = 5;     // the caller's time ran out
inline constexpr int kExitIdle = 6;          // no key came for the idle minutes
inline constexpr int kExitSysopHangUp = 7;   // the sysop hung up on the caller (F8)
inline constexpr int kExitNodesBusy = 8;     // --node=auto found every node taken

// Error stages of the door's code.
enum ErrorStage : int {
  kStageStartup = 0,
  kStageConfig = 1001,
  kStagePcboard = 1002,
  kStageCallinfo = 1003,
  kStageDorinfo = 1004,
  kStageRbbs = 1005,
  kStageDoor32 = 1006,
  kStageDoorSys = 1007,
  kStageChain = 1008,
  kStageLeaveEntry = 60,
  kStageLeavePause = 61,
  kStageLeave = 71,
  kStagePrintLine = 80,
  kStagePrintText = 100,
  kStageFeatures = 400,
};

// Text printed since the last line end, in the colours it went out in: a
// prompt the door can show again after something interrupted it.
struct PrintedPiece {
  int colour = 0;
  int background = 0;
  std::string text;
};

// Thrown to end the program with `status` (LeaveDoor, the error end).
struct DoorExit {
  int status;
};

struct DoorContext {
  DoorContext(DoorSession s, platform::CallerLine& callerLine, platform::LocalConsole& localConsole,
              platform::LocalKeyboard& localKeyboard, platform::InputWaiter& inputWaiter,
              platform::Clock& systemClock, platform::ProgramRunner& programRunner)
      : session(std::move(s)),
        line(callerLine),
        console(localConsole),
        keyboard(localKeyboard),
        waiter(inputWaiter),
        clock(systemClock),
        runner(programRunner) {
    // A caller who takes no output holds no write: the line waits with the
    // session's watches served, and gives up on a caller gone quiet.
    line.SetOutputWaitHook([this](long long stalledMs) { OutputWaits(stalledMs); });
  }
  ~DoorContext() { line.SetOutputWaitHook(nullptr); }
  DoorContext(const DoorContext&) = delete;
  DoorContext& operator=(const DoorContext&) = delete;

  DoorSession session;
  platform::CallerLine& line;
  platform::LocalConsole& console;
  platform::LocalKeyboard& keyboard;
  platform::InputWaiter& waiter;
  platform::Clock& clock;
  platform::ProgramRunner& runner;

  // The stage of the code running now. StageScope keeps it; when an error
  // unwinds, the innermost scope's stage stays here for the trap to read.
  int stage = kStageStartup;
  // Set once LeaveDoor draws the goodbye screen: the time and idle watches
  // stay quiet, a caller who takes no output is given up on sooner, and a
  // goodbye the trap has to draw again comes without a second pause.
  bool leaving = false;
  // While a time or idle check prints: no check inside it.
  bool checkingTime = false;
  // The sysop's settings from the environment.
  platform::DoorSettings settings;
  // What the caller may put into the database (read once the command line
  // says whether a BBS started the door).
  platform::AddLimits addLimits;
  // The activity log: off unless the program turns it on (FREQHAVEN_LOG);
  // once a line could not be written it stays off for the session. Its
  // journal copy does not depend on the file (FREQHAVEN_LOG_JOURNAL).
  platform::ActivityLogSetting activityLog{.on = false, .path = {}, .journal = false};
  bool activityLogFailed = false;
  // The session's watchers, which the terminal routines call: the sysop's
  // keys, the caller's time, the idle watch (installed by the frame).
  SessionWatch* watch = &NoSessionWatch();
  // The line on both screens so far (since the last line end), and the last
  // whole line printed: what ReadLine's prompt is made of.
  std::vector<PrintedPiece> openLine;
  std::vector<PrintedPiece> lastLine;
  // The caller's keys, decoded across reads, until they are taken.
  platform::KeyQueue callerKeys{platform::KeySide::kCaller};
  // While ReadLine waits: the line typed so far; null otherwise.
  const std::string* typing = nullptr;
  // Directory of the freqhaven executable, where dsz is looked for first.
  std::string programDir;
  // Test hook: how long the fixed pauses last (title, workstation mode).
  int shortPauseMs = 300;
  int transferStartPauseMs = 5000;
  int lineSettleMs = 250;

  // How long the caller's line may take no byte before the caller counts
  // as gone: the idle minutes, or kCallerGoneMs without them; the goodbye
  // screen waits only briefly.
  long long CallerGoneMs() const {
    long long ms = settings.idleMinutes > 0 ? static_cast<long long>(settings.idleMinutes * 60000) : platform::kCallerGoneMs;
    return leaving ? std::min(ms, kGoodbyeGoneMs) : ms;
  }
  static constexpr long long kGoodbyeGoneMs = 5000;

 private:
  void OutputWaits(long long stalledMs) {
    watch->OutputWaits(*this);
    if (stalledMs >= CallerGoneMs()) throw platform::CarrierLost();
  }
};

// Sets the stage for the routine it lives in. On a normal return the outer
// stage comes back; while an error unwinds it is left as it was raised.
class StageScope {
 public:
  StageScope(DoorContext& ctx, int stage)
      : ctx_(ctx), saved_(ctx.stage), exceptions_(std::uncaught_exceptions()) {
    ctx.stage = stage;
  }
  ~StageScope() {
    if (std::uncaught_exceptions() == exceptions_) ctx_.stage = saved_;
  }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  DoorContext& ctx_;
  int saved_;
  int exceptions_;
};

}  // namespace freqhaven
