/*
 * Runs the two leaving functions on a scripted door and checks the bytes the caller was sent, the
 * exit status and whether the line was closed. A test scripts one Enter for each pause it expects,
 * so a pause too many fails for want of input. LeaveDoor ends by throwing DoorExit, and Run hands
 * its status back to the test.
 */
#include <gtest/gtest.h>

#include "door/leaving/leave_door.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

// The colour starts at 15, so a 10 found afterwards must have been set by LeaveDoor.
struct LeavingDoor : testing::FakeDoor {
  explicit LeavingDoor(int portOpen) {
    ctx.session.callerFirstName = "John";
    ctx.session.bbsName = "The Haven";
    ctx.session.portOpen = portOpen;
    ctx.session.programTitle = "Freqhaven 1.00";
    ctx.session.currentColour = 15;
  }
};

// 33 blanks centre the 14-character title on an 80-column row: 33 + 14 + 33.
const std::string kGoodbyeTitle = std::string(33, ' ') + "Freqhaven 1.00";

TEST(LeaveDoorTest, ThanksScreenWaitsOnceThenSaysGoodbye) {
  for (int portOpen : {kTrue, kFalse}) {
    LeavingDoor door(portOpen);
    door.Enter("");  // one Enter: a second pause would run out of script
    EXPECT_EQ(door.Run(ThanksScreen), kExitNormal);
    const std::string sent = door.line.All();
    size_t thanks = sent.find("Thanks John for using Freqhaven v1.00");
    size_t back = sent.find("Returning to:   The Haven");
    ASSERT_NE(thanks, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(thanks, back);
    // Searched from `back` on, so that only a title below the Returning line counts.
    EXPECT_NE(sent.find(kGoodbyeTitle, back), std::string::npos);
    EXPECT_TRUE(door.ctx.leaving);
    EXPECT_EQ(door.ctx.session.currentColour, 10);
    // LeaveDoor closes the line only when portOpen is kTrue; a session without an open port must
    // leave it alone.
    EXPECT_EQ(door.line.closed, portOpen == kTrue);
    EXPECT_TRUE(door.line.pending.empty());
  }
}

TEST(LeaveDoorTest, FromTheTrapItPausesOnceAndEndsWithTheLoggedStatus) {
  LeavingDoor door(kTrue);
  door.ctx.session.bbsName = "";
  door.Enter("");
  EXPECT_EQ(door.Run([](DoorContext& ctx) { LeaveDoor(ctx, kExitLoggedError, LeaveCause::kError); }),
            kExitLoggedError);
  // With an empty BBS name the row ends straight after the three blanks of the label.
  EXPECT_NE(door.line.All().find("Returning to:   \r\n"), std::string::npos);
  EXPECT_TRUE(door.line.closed);
}

// The trap sends a session whose goodbye failed here again: no second pause
// (nothing is scripted, so a pause would run out of script).
TEST(LeaveDoorTest, AGoodbyeDrawnAgainComesWithoutASecondPause) {
  LeavingDoor door(kTrue);
  door.ctx.leaving = true;
  EXPECT_EQ(door.Run([](DoorContext& ctx) { LeaveDoor(ctx, kExitLoggedError, LeaveCause::kError); }),
            kExitLoggedError);
  EXPECT_NE(door.line.All().find("Returning to:   The Haven"), std::string::npos);
  EXPECT_TRUE(door.line.closed);
}

// kCallerLeft takes no pause, so no Enter is scripted.
TEST(LeaveDoorTest, ColourSessionEndsInRedThenLightGreen) {
  LeavingDoor door(kFalse);
  door.ctx.session.ansiColourOn = 1;
  door.ctx.session.colourMode = 2;
  EXPECT_EQ(door.Run([](DoorContext& ctx) { LeaveDoor(ctx, kExitNormal, LeaveCause::kCallerLeft); }), kExitNormal);
  const std::string sent = door.line.All();
  size_t title = sent.find(kGoodbyeTitle);
  ASSERT_NE(title, std::string::npos);
  // Red before the title, light green sent after it.
  const std::string red = "\x1b[0m\x1b[31;40m", lightGreen = "\x1b[0m\x1b[32;40;1m";
  // The last red sequence must end exactly where the title's blanks begin, with nothing sent in
  // between.
  EXPECT_EQ(sent.rfind(red, title) + red.size(), title);
  // LeaveDoor's empty PrintText sends colour 10 with no text, which makes the sequence the last
  // bytes of the session.
  EXPECT_EQ(sent.substr(sent.size() - lightGreen.size()), lightGreen);
  EXPECT_FALSE(door.line.closed);
}

}  // namespace
}  // namespace freqhaven
