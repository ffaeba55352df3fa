/*
 * Runs the idle watch against a test clock: the tests set the idle minutes, let time pass with or
 * without keys, and wait in ReadLine, where the watch looks in. The expected moments follow from
 * CheckIdle, which warns a minute before the limit, or at its half when the limit is under two
 * minutes.
 */
#include "door/sysop/idle_watch.h"

#include <gtest/gtest.h>

#include "door/testing/session_door.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

using testing::SessionDoor;

// The line end and the bell belong to the match, so a warning without them is not counted.
const std::string kWarningLine = std::string(kIdleWarning) + "\r\n\a";

struct IdleDoor : SessionDoor {
  explicit IdleDoor(double minutes) { ctx.settings.idleMinutes = minutes; }
};

TEST(IdleWatchTest, WarnsOnceAMinuteBeforeTheEndThenLeavesWithoutThanksOrPause) {
  IdleDoor d(3);
  PrintText(d.ctx, "Enter Choice:  ");
  EXPECT_EQ(d.Run([](DoorContext& c) { ReadLine(c); }), kExitIdle);
  const std::string sent = d.line.All();
  EXPECT_EQ(SessionDoor::Count(sent, kWarningLine), 1u);
  // The prompt comes straight after the warning: the interrupted line is shown again.
  EXPECT_NE(sent.find(kWarningLine + "Enter Choice:  "), std::string::npos);
  EXPECT_EQ(SessionDoor::Count(sent, kIdleEnd), 1u);
  EXPECT_NE(sent.find("Returning to:   The Haven"), std::string::npos);
  EXPECT_EQ(sent.find("H i t   R e t u r n"), std::string::npos);
  EXPECT_EQ(sent.find("Thanks"), std::string::npos);
  // 3 minutes are 180000 ms; the second above that allows for a watched wait looking at the clock
  // in slices of up to 1000 ms.
  EXPECT_GE(d.clock.nowMs, 180000);
  EXPECT_LE(d.clock.nowMs, 181000);
}

// Without a BBS the caller is told of no BBS to go back to.
TEST(IdleWatchTest, AStandaloneCallerIsToldOfADisconnectNotOfABbs) {
  IdleDoor d(1);
  d.ctx.session.standalone = true;
  EXPECT_EQ(d.Run([](DoorContext& c) { ReadLine(c); }), kExitIdle);
  const std::string sent = d.line.All();
  EXPECT_NE(sent.find(std::string(kStandaloneIdleWarning) + "\r\n\a"), std::string::npos) << sent;
  EXPECT_NE(sent.find(kStandaloneIdleEnd), std::string::npos) << sent;
  EXPECT_NE(sent.find("Thanks for calling. Goodbye!"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("BBS"), std::string::npos) << sent;
}

// With 2 minutes the warning is due at 60000 ms and the end at 120000. A key near 90000 starts the
// watch again, so a second warning falls near 150000 and the end near 210000.
TEST(IdleWatchTest, AKeyFromEitherSideStartsItAgainATerminalsReplyDoesNot) {
  struct {
    bool local;
    std::string unit;
    long long endsAtMs;  // 2 minutes from the last key
  } cases[] = {
      {false, "x", 90000 + 120000},
      {true, "x", 90000 + 120000},
      {false, "\x1b[24;80R", 120000},
      {false, "\xff\xfb\x18", 120000},
  };
  for (const auto& c : cases) {
    IdleDoor d(2);
    d.Idle(89000);
    if (c.local) {
      d.Key(c.unit);
    } else {
      d.Type(c.unit);
    }
    EXPECT_EQ(d.Run([](DoorContext& ctx) { ReadLine(ctx); }), kExitIdle);
    EXPECT_GE(d.clock.nowMs, c.endsAtMs) << c.unit.substr(1);
    EXPECT_LE(d.clock.nowMs, c.endsAtMs + 1000) << c.unit.substr(1);
    // The first minute's warning, and after a key another one.
    EXPECT_EQ(SessionDoor::Count(d.line.All(), kWarningLine), c.endsAtMs > 120000 ? 2u : 1u);
  }
}

TEST(IdleWatchTest, AShortIdleTimeWarnsAtItsHalfAndOffWatchesNothing) {
  IdleDoor d(1);
  d.Idle(27000).Type("\r");  // 29 s with the two waits: just before the warning
  EXPECT_EQ(ReadLine(d.ctx), "");
  EXPECT_EQ(d.line.All().find(kIdleWarning), std::string::npos);
  // 31 s is past the half at 30000 ms but short of the end at 60000, so the line is still read.
  d.Idle(31000).Type("\r");
  EXPECT_EQ(ReadLine(d.ctx), "");
  EXPECT_EQ(SessionDoor::Count(d.line.All(), kWarningLine), 1u);

  SessionDoor off;
  off.Idle(10LL * 24 * 3600 * 1000).Type("\r");
  EXPECT_EQ(ReadLine(off.ctx), "");
  EXPECT_EQ(off.line.All(), "");
}

}  // namespace
}  // namespace freqhaven
