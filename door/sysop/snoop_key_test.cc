/*
 * Checks the F9 toggle on a fake door: the screen rows, the snoopOn value and what reaches the
 * caller's line. Some tests call ToggleSnoop directly, others queue the key and let ReadLine or
 * PrintLine serve it, which shows that a press is handled in the middle of other work. A last test
 * covers the choice of colour output.
 */
#include "door/sysop/snoop_key.h"

#include <gtest/gtest.h>

#include "door/terminal/colour_output.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;

// ReadLine and the status line draw on these session fields, which start-up would otherwise have
// filled.
struct SnoopDoor : FakeDoor {
  SnoopDoor() {
    FillColourTable(ctx.session);
    ctx.session.callerFirstName = "John";
    ctx.session.callerLastName = "Smith";
    ctx.session.localBackspace = "\x1d \x1d";
    ctx.session.remoteBackspace = "\b \b";
  }
  std::string Row(int r) const { return console.Row(r); }
};

TEST(SnoopKeyTest, OnThenOff) {
  SnoopDoor d;
  d.console.screen().Print("menu\r\n");
  ToggleSnoop(d.ctx);
  EXPECT_EQ(d.ctx.session.snoopOn, -1);
  EXPECT_EQ(d.Row(24), "SNOOP ON");  // no status line yet: nothing scrolls
  EXPECT_EQ(d.Row(25).substr(0, 10), "John Smith");
  EXPECT_FALSE(d.console.screen().cursorVisible());
  ToggleSnoop(d.ctx);
  EXPECT_EQ(d.ctx.session.snoopOn, 0);
  // Turning snoop off clears rows 1 to 24 only; the status line in row 25 must outlive it.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(d.Row(r), "") << r;
  EXPECT_EQ(d.Row(25).substr(0, 10), "John Smith");
  EXPECT_FALSE(d.console.screen().cursorVisible());
  // Neither toggle may send the caller a single byte.
  EXPECT_EQ(d.line.All(), "");
  // With the status line there, the line end scrolls rows 1 to 24.
  d.console.screen().Print("menu\r\n");
  ToggleSnoop(d.ctx);
  EXPECT_EQ(d.Row(1), "");
  // "SNOOP ON" is printed in row 24 and its line end lifts it to 23, pushing "menu" off the top.
  EXPECT_EQ(d.Row(23), "SNOOP ON");
}

TEST(SnoopKeyTest, LocalModeChangesNothingAndOddValuesComplement) {
  SnoopDoor d;
  d.ctx.session.localMode = 1;
  ToggleSnoop(d.ctx);
  EXPECT_EQ(d.ctx.session.snoopOn, 0);
  EXPECT_EQ(d.Row(24), "");
  SnoopDoor odd;
  // Neither -1 nor 0, so the toggle takes the turning-on path and stores ~1 = -2.
  odd.ctx.session.snoopOn = 1;
  ToggleSnoop(odd.ctx);
  EXPECT_EQ(odd.ctx.session.snoopOn, -2);
}

TEST(SnoopKeyTest, F9DuringReadLineLeavesTheLineIntact) {
  SnoopDoor d;
  d.Type("ab").Key(platform::kKeyF9).Type("c").Key(platform::kKeyF9).Key(platform::kKeyF9).Type("\r");
  EXPECT_EQ(ReadLine(d.ctx), "ABC");
  EXPECT_EQ(d.line.All(), "ABC");
  // An odd number of presses from 0 ends at -1.
  EXPECT_EQ(d.ctx.session.snoopOn, -1);  // three presses
}

TEST(SnoopKeyTest, F9IsServedBeforeEveryPrint) {
  SnoopDoor d;
  d.keyboard.keys = {platform::kKeyF9, "x"};
  PrintLine(d.ctx, "hello");
  EXPECT_EQ(d.ctx.session.snoopOn, -1);
  // Only F9 is taken from the queue; the "x" must stay for whoever reads a key next.
  EXPECT_EQ(d.keyboard.keys.size(), 1u);
}

TEST(SessionClockTest, ColourOnlyForMode2) {
  for (int mode : {0, 1, 2}) {
    SnoopDoor d;
    d.ctx.session.colourMode = mode;
    ChooseColourOutput(d.ctx);
    EXPECT_EQ(d.ctx.session.ansiColourOn, mode == 2 ? 1 : 0);
  }
}

}  // namespace
}  // namespace freqhaven
