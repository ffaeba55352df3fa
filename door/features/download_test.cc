/*
 * Runs the download choice against a fake door whose runner records each driver start instead of
 * sending a file. The scripted keys answer the protocol prompt first and the closing pause last;
 * between them the cases vary how the driver is found, starts, runs and ends. The checks look at
 * the driver's arguments, the text sent to the caller and whether the driver was stopped. Cases
 * that end the whole session use the session door, whose Run returns the exit code.
 */
#include "door/features/download.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "door/features/features_test_support.h"
#include "door/sysop/time_limit.h"
#include "door/testing/session_door.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::OutOfScript;
using testing::ScratchDir;

// Ends without a line end, because the echo of the caller's answer follows on the same line. It
// holds no colour codes, so it fits only a caller set up as plain.
const std::string kScreen =
    testing::kClear +
    "\r\n"
    "   Freqhaven v1.00 allows you to download the list in the following format:\r\n"
    "\r\n"
    "\"134.5678\",\"Example Frequency Description\"\r\n"
    "\r\n"
    "\r\n"
    "The program will pause to allow you to begin your download sequence\r\n"
    "and then will begin the transfer of the file named FREQHAVEN.DAT. \r\n"
    "\r\n"
    "This file contains ALL of the frequencies currently online in our database.\r\n"
    "\r\n"
    "The screen will ask you to choose which protocol you wish to use.\r\n"
    "The screen will pause for 5 seconds, and then the process of sending\r\n"
    "you the file will begin.\r\n"
    "\r\n"
    "Which protocol to use (X)modem, (Y)modem, or (Z)modem: ";

// A scratch directory with an executable named dsz in it.
struct DriverDirectory : ScratchDir {
  DriverDirectory() {
    Write("dsz", "#!/bin/sh\nexit 0\n");
    // The lookup passes over a file without the execute bit, so writing the script is not enough.
    chmod("dsz", 0755);
  }
};

TEST(DownloadListTest, RunsTheDriverWithTheProtocolAndThePortDigitOnly) {
  DriverDirectory dir;
  struct Case {
    std::string port, answer, digit, command;
  };
  // Only a final digit of the port name is used: "COM2" gives "2", while "/dev/ttyS1;rm -rf" ends
  // in "f" and gives "0", so none of its text reaches the command. The lower-case "x" must choose
  // Xmodem just as "X" does.
  for (const Case& c : std::vector<Case>{{"COM1", "x", "1", "sx"},
                                         {"COM2", "Y", "2", "sb"},
                                         {"COM0", "z", "0", "sz"},
                                         {"COM2", "Z", "2", "sz"},
                                         {"/dev/ttyS1;rm -rf", "Z", "0", "sz"},
                                         {"", "X", "0", "sx"}}) {
    FakeDoor door;
    testing::PlainCaller(door);
    door.ctx.session.portName = c.port;
    door.ctx.programDir = dir.path();
    door.ctx.transferStartPauseMs = 5000;
    // The second, empty Enter answers the pause after the transfer.
    door.Enter(c.answer).Enter("");
    DownloadList(door.ctx);
    ASSERT_EQ(door.runner.runs.size(), 1u) << c.port;
    EXPECT_EQ(door.runner.runs[0],
              (std::vector<std::string>{dir.path() + "/dsz", "port", c.digit, c.command, "FREQHAVEN.DAT"}));
    EXPECT_EQ(door.console.invalidations, 1);
    // An exact match: a further wait while the driver runs or the line settles would raise the
    // sum.
    EXPECT_EQ(door.waiter.waitedMs, 5000);
  }
}

TEST(DownloadListTest, TheWholeScreenThenThePauseAndThePressEnter) {
  DriverDirectory dir;
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.portName = "COM1";
  door.ctx.programDir = dir.path();
  door.Enter("Y").Enter("");
  DownloadList(door.ctx);
  EXPECT_EQ(door.line.All(), kScreen + "Y\r\n\r\n - Ymodem chosen - \r\n" + testing::kPausePrompt);
}

TEST(DownloadListTest, AnyOtherAnswerRedrawsTheWholeScreen) {
  DriverDirectory dir;
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.programDir = dir.path();
  // The answer must equal a protocol letter exactly, so a leading blank or a longer word is
  // refused.
  for (const char* answer : {"", " X", "XY", "XMODEM", "1", "Q"}) door.Enter(answer);
  // The prompt loop ends only on a valid letter, so running out of keys is the way out here: six
  // wrong answers, then a seventh screen that gets none.
  EXPECT_THROW(DownloadList(door.ctx), OutOfScript);
  EXPECT_EQ(door.line.All(), kScreen + "\r\n\r\n" + kScreen + " X\r\n\r\n" + kScreen + "XY\r\n\r\n" + kScreen +
                                 "XMODEM\r\n\r\n" + kScreen + "1\r\n\r\n" + kScreen + "Q\r\n\r\n" + kScreen);
  EXPECT_TRUE(door.runner.runs.empty());
}

TEST(DownloadListTest, TheLineSettlesAndLateProtocolBytesAreDropped) {
  DriverDirectory dir;
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.programDir = dir.path();
  door.ctx.lineSettleMs = 500;
  door.Enter("Z");
  // The receiver's last frames arrive while the line settles.
  door.waiter.deliverDuringPauses = true;
  // The literal is split because a hex escape takes in every hex digit after it, and "B08..."
  // would become part of \x18. The frame's own return would answer the closing pause if it were
  // not discarded.
  door.Type("**\x18" "B0800000000022d\r");
  door.Type("\r");
  DownloadList(door.ctx);
  EXPECT_GE(door.waiter.waitedMs, 500);
  EXPECT_EQ(door.line.All().substr(door.line.All().size() - testing::kPausePrompt.size()), testing::kPausePrompt);
}

TEST(DownloadListTest, ADriverThatCannotBeFoundIsToldOnTheSysopsScreenOnly) {
  ScratchDir dir;
  const char* oldPath = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", dir.path().c_str(), 1);
  FakeDoor door;
  testing::PlainCaller(door);
  // The program directory and PATH both name a directory without dsz, so each step of the lookup
  // fails.
  door.ctx.programDir = dir.path();
  door.Enter("X").Enter("");
  DownloadList(door.ctx);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(door.runner.runs.empty());
  EXPECT_EQ(door.line.All(), kScreen + "X\r\n\r\n - Xmodem chosen - \r\n" + testing::kPausePrompt);
  bool shown = false;
  // Every row is searched, so the test does not depend on where the message lands.
  for (int row = 1; row <= 25; ++row) {
    shown |= door.console.screen().RowText(row).find("dsz: No such file or directory") != std::string::npos;
  }
  EXPECT_TRUE(shown);
}

TEST(DownloadListTest, ADriverThatFailsToStartEndsInTheSamePause) {
  DriverDirectory dir;
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.programDir = dir.path();
  door.runner.fail = true;
  door.Enter("Z").Enter("");
  DownloadList(door.ctx);
  // The fake counts the failed attempt too, which shows that the driver was found and its start
  // was tried.
  EXPECT_EQ(door.runner.runs.size(), 1u);
  EXPECT_EQ(door.line.All(), kScreen + "Z\r\n\r\n - Zmodem chosen - \r\n" + testing::kPausePrompt);
}

// The sysop's keys are served while the driver runs: F8 ends the driver
// before the line is dropped; F9 toggles the snoop and the driver goes on.
TEST(DownloadListTest, TheSysopsKeysActWhileTheDriverRuns) {
  DriverDirectory dir;
  testing::SessionDoor hangUp;
  hangUp.ctx.programDir = dir.path();
  hangUp.ctx.transferStartPauseMs = 0;
  // Far more polls than the script needs, so the driver cannot end by itself before F8 is served.
  hangUp.runner.pollsBeforeEnd = 1000;
  hangUp.Enter("Z").Key(platform::kKeyF8);
  EXPECT_EQ(hangUp.Run([](DoorContext& c) { DownloadList(c); }), kExitSysopHangUp);
  EXPECT_EQ(hangUp.runner.runs.size(), 1u);
  // The hang-up leaves the wait as an exception, and the stop happens on its way through.
  EXPECT_EQ(hangUp.runner.stops, 1);
  EXPECT_FALSE(hangUp.runner.running);
  EXPECT_TRUE(hangUp.line.droppedByDoor);

  testing::SessionDoor snoop;
  snoop.ctx.programDir = dir.path();
  snoop.ctx.transferStartPauseMs = 0;
  snoop.ctx.session.snoopOn = 0;
  // Two polls let the driver outlast F9 and then end by itself, so no stop may be counted.
  snoop.runner.pollsBeforeEnd = 2;
  snoop.Enter("Z").Key(platform::kKeyF9).Idle(10).Enter("");
  DownloadList(snoop.ctx);
  EXPECT_EQ(snoop.ctx.session.snoopOn, -1);
  EXPECT_EQ(snoop.runner.stops, 0);
  EXPECT_EQ(snoop.runner.pollsLeft, 0);
}

// The caller's time running out during a transfer ends the driver first
// (no warning is sent into the transfer), then the session.
TEST(DownloadListTest, TheCallersTimeEndsTheDriverThenTheSession) {
  DriverDirectory dir;
  testing::SessionDoor d;
  d.ctx.programDir = dir.path();
  d.ctx.session.timeLimitOn = 1;
  d.ctx.session.sessionDeadline = NowSeconds(d.ctx) + 30;
  d.ctx.session.timeWarningMinutes = 0;  // no warning on the screens before
  d.runner.pollsBeforeEnd = 1000;
  // The first idle minute passes the deadline set 30 seconds ahead.
  d.Enter("Z").Idle(60000).Idle(1000).Idle(1000);
  EXPECT_EQ(d.Run([](DoorContext& c) { DownloadList(c); }), kExitTimeLimit);
  EXPECT_EQ(d.runner.stops, 1);
  EXPECT_FALSE(d.runner.running);
  EXPECT_EQ(d.line.All().find("REMAINING"), std::string::npos) << d.line.All();
}

TEST(FindProtocolDriverTest, BesideTheProgramFirstThenOnPath) {
  DriverDirectory beside;
  DriverDirectory onPath;
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH holds an empty entry between the colons. The current directory has a dsz too, yet the
  // result must be the full path from the named entry.
  setenv("PATH", ("/nonexistent::" + onPath.path()).c_str(), 1);
  FakeDoor door;
  door.ctx.programDir = beside.path();
  EXPECT_EQ(FindProtocolDriver(door.ctx), beside.path() + "/dsz");
  door.ctx.programDir = "/nonexistent";
  EXPECT_EQ(FindProtocolDriver(door.ctx), onPath.path() + "/dsz");
  // With no driver in either place the result is an empty string, not an error.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(FindProtocolDriver(door.ctx), "");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace freqhaven
