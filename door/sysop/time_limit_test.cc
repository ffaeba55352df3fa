/*
 * Exercises the session clock, its warnings, the limit and the sysop's F7 on a simulated door
 * whose clock, caller's line and local screen can be read back. Apart from StartSessionClock, the
 * code under test is reached the way a session reaches it: ReadLine, WaitForReturn, DoorPause and
 * PrintLine run the checks while they wait or print. Settings and minutes have to be in place
 * before StartSessionClock, which fixes the end from them. Expected bytes on the line show what
 * the caller saw, and screen rows show what the sysop saw.
 */
#include "door/sysop/time_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "door/testing/session_door.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

using testing::SessionDoor;

const std::string kExceeded = "TIME LIMIT EXCEEDED!";
const std::string kPause = "H i t   R e t u r n";

// The bell follows the line end because WarnCaller sends it after PrintLine, to a remote caller
// only. This text therefore matches the caller's line, not a row of the local screen.
std::string Warning(int minutes) {
  return "** YOU HAVE " + std::to_string(minutes) + " MINUTES REMAINING!! **\r\n\a";
}

// A remote session with the limit on. The clock stands at 0 here, so the end is simply the minutes
// in seconds: 3 gives 180.
struct TimedDoor : SessionDoor {
  explicit TimedDoor(double minutes) {
    ctx.settings.timeLimit = true;
    ctx.session.minutesLeft = minutes;
    StartSessionClock(ctx);
  }
};

TEST(TimeLimitTest, SetUpTakesOnlySensibleMinutesOfARemoteCallerWhenOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The limit and the end are checked apart: 30 minutes with the setting off still give an end,
  // while 1441 give neither. 1440 is the last value accepted.
  struct {
    double minutes;
    bool on;
    int localMode;
    int limited;
    bool endKnown;  // sensible minutes give an end, enforced or not
  } cases[] = {
      {30, true, 0, 1, true},     {0.5, true, 0, 1, true},   {1440, true, 0, 1, true},
      {30, false, 0, 0, true},    {30, true, 1, 0, true},    {0, true, 0, 0, false},
      {-5, true, 0, 0, false},    {1441, true, 0, 0, false}, {1e300, true, 0, 0, false},
      {nan, true, 0, 0, false},   {INFINITY, true, 0, 0, false},
  };
  for (const auto& c : cases) {
    SessionDoor d;
    // A start other than 0 shows that the end is a point on the clock and not a duration: 30
    // minutes from second 5 end at 1805. Without sensible minutes the end stays at 5, the start
    // itself.
    d.clock.nowMs = 5000;
    d.ctx.settings.timeLimit = c.on;
    d.ctx.session.localMode = c.localMode;
    d.ctx.session.minutesLeft = c.minutes;
    StartSessionClock(d.ctx);
    EXPECT_EQ(d.ctx.session.timeLimitOn, c.limited) << c.minutes;
    EXPECT_EQ(d.ctx.session.timeWarningMinutes, 5);
    EXPECT_DOUBLE_EQ(d.ctx.session.sessionDeadline, 5 + (c.endKnown ? 60 * c.minutes : 0)) << c.minutes;
  }
}

TEST(TimeLimitTest, WarnsAtTwoOneAndZeroMinutesThenLeavesOnceWithoutAPause) {
  TimedDoor d(3);
  d.console.screen().Print("");
  PrintText(d.ctx, "Enter Choice:  ");
  d.Type("1");
  // No Enter is ever typed, so ReadLine can only end by the limit, and Run hands back the exit
  // status.
  EXPECT_EQ(d.Run([](DoorContext& c) { ReadLine(c); }), kExitTimeLimit);
  const std::string sent = d.line.All();
  // Each search starts where the last warning was found, which proves the order 2, 1, 0. After the
  // loop `at` is the place of the last warning, which must come before the limit's line.
  size_t at = 0;
  for (int m : {2, 1, 0}) {
    at = sent.find(Warning(m), at);
    ASSERT_NE(at, std::string::npos) << m << ": " << sent;
    EXPECT_EQ(SessionDoor::Count(sent, Warning(m)), 1u);
    // The prompt and what was typed come back under each warning.
    EXPECT_EQ(sent.compare(at + Warning(m).size(), 16, "Enter Choice:  1"), 0) << m;
  }
  EXPECT_EQ(SessionDoor::Count(sent, kExceeded), 1u);
  EXPECT_LT(at, sent.find(kExceeded));
  EXPECT_NE(sent.find("Returning to:   The Haven"), std::string::npos);
  EXPECT_EQ(sent.find(kPause), std::string::npos);
  EXPECT_EQ(sent.find("Thanks"), std::string::npos);
  // The limit came within the second after the end, on the door's clock.
  EXPECT_GT(d.clock.nowMs, 180000);
  // While a limit is on, a wait wakes at least once a second, hence at most 1000 ms past 180000.
  EXPECT_LE(d.clock.nowMs, 181000);
}

TEST(TimeLimitTest, TheMonotonicClockTimesASessionAcrossMidnight) {
  TimedDoor d(2);
  d.clock.time = "23:59:00";
  // Uses 70 of the 120 seconds, so the limit must not have struck yet; the wait below uses up the
  // other 50.
  DoorPause(d.ctx, 70000);
  d.clock.time = "00:00:10";  // the time of day wrapped; the session did not
  EXPECT_EQ(d.line.All().find(kExceeded), std::string::npos);
  EXPECT_EQ(d.Run([](DoorContext& c) { WaitForReturn(c); }), kExitTimeLimit);
  EXPECT_GT(d.clock.nowMs, 120000);
  EXPECT_LE(d.clock.nowMs, 121000);
}

TEST(TimeLimitTest, AWarningDueAtANewScreenStandsAtItsTop) {
  TimedDoor d(2.5);
  PrintLine(d.ctx, "\f");
  // Two and a half minutes are two whole ones, so a warning is due at once. It must follow the
  // erase, or the new screen would wipe it.
  EXPECT_EQ(d.line.All(), "\x1b[2J\x1b[H" + Warning(2));
  // Row 2, because PrintLine sends a line end after the form feed to the local screen, though not
  // to the caller.
  EXPECT_EQ(d.console.Row(2), "** YOU HAVE 2 MINUTES REMAINING!! **");
  // One warning for each whole minute: the next screen has none.
  PrintLine(d.ctx, "\f");
  EXPECT_EQ(SessionDoor::Count(d.line.All(), "REMAINING"), 1u);
}

TEST(TimeLimitTest, TheSysopsNewTimeGoesToBothSidesAndSetsALimit) {
  SessionDoor d;
  StartSessionClock(d.ctx);  // the setting is off: no limit
  // Moved off its starting value so that the last check can tell that F7 sets the warning step
  // back to 5.
  d.ctx.session.timeWarningMinutes = 0;
  PrintText(d.ctx, "Enter Choice:  ");
  // The sysop's answer goes to the F7 question; the caller's Enter then finishes the line that was
  // interrupted.
  d.Type("1").Key(platform::kKeyF7).LocalEnter("10").Type("\r");
  EXPECT_EQ(ReadLine(d.ctx), "1");
  const std::string news =
      "YOU MUST BE OFF in 10 minutes!\r\nPlease complete what you are doing within that time\r\n\r\n";
  // The open prompt is closed with a line end, the news follows, then the prompt and the typed 1
  // return. The question itself never reaches the caller.
  EXPECT_EQ(d.line.All(), "Enter Choice:  1\r\n" + news + "Enter Choice:  1");
  EXPECT_EQ(d.console.Row(2), "Minutes till user forced off? [ 0 ] 10");
  EXPECT_EQ(d.console.Row(3), "YOU MUST BE OFF in 10 minutes!");
  // The news takes rows 3 and 4 and its blank line row 5, so the prompt returns on row 6.
  EXPECT_EQ(d.console.Row(6), "Enter Choice:  1");
  EXPECT_EQ(d.ctx.session.timeLimitOn, 1);
  // Ten minutes from the answer, which came at 0 on the door's clock.
  EXPECT_DOUBLE_EQ(d.ctx.session.sessionDeadline, 600);
  EXPECT_EQ(d.ctx.session.timeWarningMinutes, 5);
}

TEST(TimeLimitTest, AnEmptyAnswerChangesNothingAndTheCallerSeesNothing) {
  TimedDoor d(20);
  const double deadline = d.ctx.session.sessionDeadline;
  PrintText(d.ctx, "Enter Choice:  ");
  d.Type("4").Key(platform::kKeyF7).LocalEnter("").Type("\r");
  EXPECT_EQ(ReadLine(d.ctx), "4");
  // The prompt stands here once: it is drawn again on the sysop's screen only, since nothing was
  // printed over it on the caller's side.
  EXPECT_EQ(d.line.All(), "Enter Choice:  4");
  EXPECT_EQ(d.console.Row(2), "Minutes till user forced off? [ 19 ]");
  EXPECT_EQ(d.console.Row(3), "Enter Choice:  4");
  EXPECT_DOUBLE_EQ(d.ctx.session.sessionDeadline, deadline);
}

TEST(TimeLimitTest, WithTheSettingOffTheSysopIsOfferedTheDropFilesMinutes) {
  SessionDoor d;
  d.ctx.session.minutesLeft = 60;
  StartSessionClock(d.ctx);  // the setting is off: no limit, but a known end
  EXPECT_EQ(d.ctx.session.timeLimitOn, 0);
  PrintText(d.ctx, "Enter Choice:  ");
  d.Key(platform::kKeyF7).LocalEnter("").Type("\r");
  EXPECT_EQ(ReadLine(d.ctx), "");
  EXPECT_EQ(d.console.Row(2), "Minutes till user forced off? [ 60 ]");
  // Looking at the offered minutes and pressing Enter must not turn a known end into an enforced
  // one.
  EXPECT_EQ(d.ctx.session.timeLimitOn, 0);
}

TEST(TimeLimitTest, NoTimeChangeInLocalMode) {
  SessionDoor d;
  d.ctx.session.localMode = 1;
  // F7 asks nothing in local mode, so the 5 becomes ReadLine's answer instead of a number of
  // minutes.
  d.Key(platform::kKeyF7).LocalEnter("5");
  EXPECT_EQ(ReadLine(d.ctx), "5");
  EXPECT_EQ(d.ctx.session.timeLimitOn, 0);
}

}  // namespace
}  // namespace freqhaven
