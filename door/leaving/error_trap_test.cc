/*
 * Drives the error trap with chosen error numbers and stages, then checks the exit status, the
 * local screen, the bytes sent to the caller and ERRORS.DOR. The trap leaves by throwing DoorExit,
 * so a run catches it and keeps its status, with -1 for a trap that returned. Later tests put a
 * failing line in place of the usual fake, to raise errors while the leaving screens are being
 * sent. The log is a real file in the current directory, so each test has a ScratchDir of its own.
 */
#include <gtest/gtest.h>

#include "common/run_error.h"
#include "door/leaving/error_trap.h"
#include "door/leaving/leave_door.h"
#include "door/testing/scratch_dir.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::ScratchDir;

// The entry for kDiskFull (61) at kStageFeatures (400) with no device. It is an array, not a
// pointer, so that sizeof can give its length further down.
const char kLogEntry61[] =
    "Error > 61 File >Freqhaven 1.00 Date >03-15-2026 14:03:22\r\n"
    "At line # 400\r\n"
    "Error in : \r\n";

struct TrapDoor : FakeDoor {
  TrapDoor() {
    ctx.session.programTitle = "Freqhaven 1.00";
    ctx.session.dropFilePath = "/HOME/BBS/NODE1/PCBOARD.SYS";
    ctx.session.bbsName = "The Haven";
    ctx.session.callerFirstName = "John";
  }
  // Runs the trap; the exit status it ends with, or -1 when it returned.
  int Trap(int number, int stage, std::string device = "") {
    // HandleDoorError returns only for error 57. A RunError that escaped it would not be caught
    // here and would fail the test.
    try {
      HandleDoorError(ctx, RunError(number, "", device), stage);
    } catch (const DoorExit& exit) {
      return exit.status;
    }
    return -1;
  }
  bool LocalScreenShows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (console.screen().RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(ErrorTrapTest, ErrorEndsShowOneLineLocallyAndLogNothing) {
  // Error 53 is decided before the stage switch, so a missing file at kStageCallinfo gets the
  // general message and only kStageConfig has its own. Other numbers listed here go by stage
  // alone: 5 and 62 both lead to the stage's message.
  struct Case {
    int number, stage;
    const char* message;
  } cases[] = {
      {53, kStageConfig, "ERROR WITH DOOR's DEF FILE"},
      {53, kStageCallinfo, "File not found error"},
      {53, kStageFeatures, "File not found error"},
      {62, kStagePcboard, "ERROR WITH PCBoard.SYS FILE: /HOME/BBS/NODE1/PCBOARD.SYS"},
      {62, kStageCallinfo, "ERROR WITH WILDCAT'S CALLINFO.BBS FILE /HOME/BBS/NODE1/PCBOARD.SYS"},
      {62, kStageDorinfo, "ERROR WITH DORINFOx.DEF FILE /HOME/BBS/NODE1/PCBOARD.SYS"},
      {5, kStageRbbs, "ERROR WITH RBBS's MESSAGE FILE /HOME/BBS/NODE1/PCBOARD.SYS"},
      {62, kStageDoor32, "ERROR WITH DOOR32.SYS FILE /HOME/BBS/NODE1/PCBOARD.SYS"},
      {62, kStageDoorSys, "ERROR WITH DOOR.SYS FILE /HOME/BBS/NODE1/PCBOARD.SYS"},
  };
  // One directory serves all the cases, so an entry written by one of them would still be there at
  // the next check.
  ScratchDir dir;
  for (const Case& c : cases) {
    for (int portOpen : {kTrue, kFalse}) {
      TrapDoor door;
      door.ctx.session.portOpen = portOpen;
      EXPECT_EQ(door.Trap(c.number, c.stage), kExitErrorEnd) << c.message;
      EXPECT_TRUE(door.LocalScreenShows(c.message)) << c.message;
      // The trap closes the line only when portOpen is kTrue; a line the door did not open is left
      // as it was.
      EXPECT_EQ(door.line.closed, portOpen == kTrue) << c.message;
      EXPECT_EQ(door.line.All(), "") << c.message;
      EXPECT_FALSE(ScratchDir::Exists("ERRORS.DOR")) << c.message;
    }
  }
}

TEST(ErrorTrapTest, DeviceErrorResumesSilently) {
  ScratchDir dir;
  TrapDoor door;
  EXPECT_EQ(door.Trap(kDeviceIoError, kStageFeatures), -1);
  EXPECT_FALSE(ScratchDir::Exists("ERRORS.DOR"));
  EXPECT_EQ(door.line.All(), "");

  // The step wrapper drops a 57 and goes on; other errors pass through.
  int after = 0;
  RunStep(door.ctx, [&] { throw RunError(kDeviceIoError); });
  ++after;
  EXPECT_EQ(after, 1);
  EXPECT_THROW(RunStep(door.ctx, [&] { throw RunError(kDiskFull); }), RunError);
}

TEST(ErrorTrapTest, OtherErrorsAreLoggedThenTheDoorIsLeft) {
  ScratchDir dir;
  ScratchDir::Write("errors.dor", "");  // an existing log is found whatever its case
  TrapDoor door;
  door.ctx.session.portOpen = kTrue;
  door.Enter("");
  EXPECT_EQ(door.Trap(kDiskFull, kStageFeatures), kExitLoggedError);
  EXPECT_EQ(ScratchDir::Read("errors.dor"), kLogEntry61);
  EXPECT_NE(door.line.All().find("Returning to:   The Haven"), std::string::npos);
  EXPECT_TRUE(door.line.closed);
}

TEST(ErrorTrapTest, LogEntriesAreAppendedOldestFirst) {
  ScratchDir dir;
  {
    TrapDoor first;
    first.Enter("");
    EXPECT_EQ(first.Trap(kDiskFull, kStageFeatures), kExitLoggedError);
  }
  TrapDoor second;
  second.clock.time = "09:05:07";
  second.clock.date = "12-31-1999";
  second.Enter("");
  EXPECT_EQ(second.Trap(kPermissionDenied, kStagePrintLine, "COM1"), kExitLoggedError);
  EXPECT_EQ(ScratchDir::Read("ERRORS.DOR"),
            std::string(kLogEntry61) +
                "Error > 70 File >Freqhaven 1.00 Date >12-31-1999 09:05:07\r\nAt line # 80\r\nError in : COM1\r\n");
}

TEST(ErrorTrapTest, ALogThatCannotBeWrittenStopsUntrapped) {
  ScratchDir dir;
  // A directory under the log's name makes opening it for writing fail.
  std::filesystem::create_directory("ERRORS.DOR");
  TrapDoor door;
  door.Enter("");
  // Logging comes before the leaving screens, so its failure ends the door before anything is sent
  // to the caller.
  EXPECT_EQ(door.Trap(kDiskFull, kStageFeatures), kExitUntrapped);
  EXPECT_EQ(door.line.All(), "");
}

// A line whose sending fails once armed: errors inside the leaving screens.
class FailingLine : public testing::FakeLine {
 public:
  void Send(std::string_view bytes) override {
    if (failing) throw RunError(kDiskMediaError);
    FakeLine::Send(bytes);
  }
  bool failing = false;
};

// Two errors in a row: 61 is logged and the leaving screens start, a send there raises 72, and
// LeaveDoorFromTrap logs that, closes the line and ends with kExitLoggedError instead of leaving
// again.
TEST(ErrorTrapTest, AnErrorInsideTheLeavingScreensIsLoggedOnceAndEnds) {
  ScratchDir dir;
  FailingLine line;
  testing::FakeKeyboard keyboard;
  testing::FakeConsole console;
  testing::FakeWaiter waiter(line, keyboard);
  testing::FakeClock clock;
  testing::FakeRunner runner;
  DoorContext ctx{DoorSession{}, line, console, keyboard, waiter, clock, runner};
  ctx.shortPauseMs = 0;
  ctx.session.programTitle = "Freqhaven 1.00";
  ctx.session.portOpen = kTrue;
  ctx.leaving = true;  // a goodbye screen failed before: straight to the screens
  line.failing = true;
  int status = -1;
  try {
    HandleDoorError(ctx, RunError(kDiskFull), kStageFeatures);
  } catch (const DoorExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, kExitLoggedError);
  const std::string log = ScratchDir::Read("ERRORS.DOR");
  ASSERT_EQ(log.rfind(kLogEntry61, 0), 0u) << log;
  // sizeof counts the closing zero byte, hence the minus one.
  const std::string second = log.substr(sizeof kLogEntry61 - 1);
  // The comparison stops before the stage number, which depends on the leaving step that was
  // running.
  EXPECT_EQ(second.rfind("Error > 72 File >Freqhaven 1.00 Date >03-15-2026 14:03:22\r\nAt line #", 0), 0u) << second;
  // Three lines for each of two entries; a third entry would make 9.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
  EXPECT_TRUE(line.closed);
}

// Choice 5's goodbye fails once: the trap logs it and draws the goodbye
// again, without a second pause (one Enter is scripted, for the thanks).
TEST(ErrorTrapTest, AGoodbyeThatFailsAfterTheThanksComesAgainWithoutAPause) {
  ScratchDir dir;
  class GoodbyeFailsOnce : public testing::FakeLine {
   public:
    void Send(std::string_view bytes) override {
      if (!failed && bytes.find("Returning to:") != std::string_view::npos) {
        // Set before the throw, so the second goodbye gets through.
        failed = true;
        throw RunError(kDiskMediaError);
      }
      FakeLine::Send(bytes);
    }
    bool failed = false;
  };
  GoodbyeFailsOnce line;
  testing::FakeKeyboard keyboard;
  testing::FakeConsole console;
  testing::FakeWaiter waiter(line, keyboard);
  testing::FakeClock clock;
  testing::FakeRunner runner;
  DoorContext ctx{DoorSession{}, line, console, keyboard, waiter, clock, runner};
  ctx.shortPauseMs = 0;
  ctx.session.programTitle = "Freqhaven 1.00";
  ctx.session.bbsName = "The Haven";
  ctx.session.portOpen = kTrue;
  waiter.script.push_back({testing::ScriptEvent::kLine, "\r"});
  int status = -1;
  try {
    // The inner try plays the part of the door's own handler. HandleDoorError throws DoorExit from
    // inside that catch block, where a sibling handler of the same try would not see it, so the
    // outer try takes it.
    try {
      ThanksScreen(ctx);
    } catch (const RunError& error) {
      HandleDoorError(ctx, error, ctx.stage);
    }
  } catch (const DoorExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, kExitLoggedError);
  // Proves that the goodbye was tried and failed once. The failed send recorded nothing, so the
  // text found below comes from the second try.
  EXPECT_TRUE(line.failed);
  EXPECT_EQ(ScratchDir::Read("ERRORS.DOR").rfind("Error > 72 ", 0), 0u);
  EXPECT_NE(line.All().find("Returning to:   The Haven"), std::string::npos);
  EXPECT_TRUE(line.closed);
}

TEST(ErrorTrapTest, ADeviceErrorInsideTheLeavingScreensEndsWithoutALoop) {
  ScratchDir dir;
  TrapDoor door;
  // Every print of the leaving screens fails with a device error.
  class DeviceErrorLine : public testing::FakeLine {
   public:
    void Send(std::string_view) override { throw RunError(kDeviceIoError); }
  };
  DeviceErrorLine line;
  DoorContext ctx{DoorSession{}, line, door.console, door.keyboard, door.waiter, door.clock, door.runner};
  ctx.session = door.ctx.session;
  ctx.leaving = true;  // straight to the screens
  int status = -1;
  try {
    // Passing kExitNormal tells the outcomes apart: a logged error would change the status to
    // kExitLoggedError, while a 57 leaves it as passed and writes no entry.
    LeaveDoorFromTrap(ctx, kExitNormal);
  } catch (const DoorExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, kExitNormal);
  EXPECT_FALSE(ScratchDir::Exists("ERRORS.DOR"));
}

}  // namespace
}  // namespace freqhaven
