/*
 * Checks the print operations, the colour sequences and the status line by comparing the bytes on
 * the caller's line with the cells, cursor and attribute of the simulated local screen. Each case
 * builds a fresh door, because colours and the open line persist in the context from one print to
 * the next.
 */
#include "door/terminal/dual_output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/terminal/key_wait.h"
#include "door/terminal/status_line.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;

// The colour table is filled here because EmitColour looks up both local colours in it. By default
// the session is remote and without colour.
struct PrintDoor : FakeDoor {
  explicit PrintDoor(int ansi = 0, int local = 0) {
    FillColourTable(ctx.session);
    ctx.session.ansiColourOn = ansi;
    ctx.session.localMode = local;
  }
  std::string Row(int r) const { return console.Row(r); }
};

TEST(DualOutputTest, TheThirtyTwoColours) {
  // Written out rather than computed, so that a mistake in the bit exchange cannot repeat itself
  // in the expectation.
  const int local[32] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15,
                         16, 20, 18, 22, 17, 21, 19, 23, 24, 28, 26, 30, 25, 29, 27, 31};
  for (int c = 0; c < 32; ++c) {
    PrintDoor d(1);
    d.ctx.session.currentColour = c;
    d.ctx.session.backgroundColour = c == 0 ? 4 : 0;  // keep the equal-colour rule out of it
    // Entry 4 is normally 1. Setting it to 0 keeps the local background black, while the caller's
    // sequence still says 44, as it does not use the table.
    if (c == 0) d.ctx.session.pcColourOfAnsi[4] = 0;
    EmitColour(d.ctx);
    EXPECT_EQ(d.ctx.session.pcColourOfAnsi[c], local[c]) << c;
    std::string want = std::string("\x1b[0m\x1b[3") + char('0' + c % 8) + ";4" + (c == 0 ? "4" : "0") +
                       (c >= 16 ? ";5" : "") + (c % 16 >= 8 ? ";1" : "") + "m";
    EXPECT_EQ(d.line.All(), want) << c;
    uint8_t attr = d.console.screen().attribute();
    // The attribute keeps the colour in its low four bits and blink in bit 7. Colour 17 maps to
    // 20, seen as 4 with blink.
    EXPECT_EQ((attr & 0x0f) | (attr & 0x80 ? 16 : 0), local[c]) << c;
  }
}

TEST(DualOutputTest, PlainColourAndLocalLines) {
  struct {
    int ansi, local;
    std::string text, sent;
  } cases[] = {
      {0, 0, "", "\r\n"},
      {0, 0, "Hello", "Hello\r\n"},
      {1, 0, "", "\x1b[0m\x1b[37;40m\r\n"},  // colour 0 on 0 becomes 7
      {0, 0, "\f", "\x1b[2J\x1b[H"},
      {1, 0, "\f", "\x1b[0m\x1b[37;40m\x1b[2J\x1b[H"},
      {1, 1, "Hello", ""},
      {0, 1, "\f", ""},
  };
  for (const auto& c : cases) {
    PrintDoor d(c.ansi, c.local);
    d.console.screen().Print("old");
    PrintLine(d.ctx, c.text);
    EXPECT_EQ(d.line.All(), c.sent) << c.text << c.ansi << c.local;
    if (c.text == "\f") {
      EXPECT_EQ(d.Row(1), "");
      // The form feed homes the cursor and the line end after it moves it down to row 2.
      EXPECT_EQ(d.console.screen().cursorRow(), 2);
    } else {
      EXPECT_EQ(d.Row(1), "old" + c.text);
    }
  }
}

// Only a text that is exactly one form feed clears the caller's screen. Unlike PrintLine,
// PrintText leaves the cursor at row 1, and even an empty text sends its colour.
TEST(DualOutputTest, PrintTextHasNoLineEndAndAnInnerFormFeedIsPlain) {
  PrintDoor d;
  PrintText(d.ctx, "a\fb");
  PrintText(d.ctx, "\f");
  EXPECT_EQ(d.line.All(), "a\fb\x1b[2J\x1b[H");
  EXPECT_EQ(d.console.screen().cursorRow(), 1);
  EXPECT_EQ(d.console.screen().cursorColumn(), 1);
  PrintDoor empty(1);
  empty.ctx.session.currentColour = 26;
  PrintText(empty.ctx, "");
  EXPECT_EQ(empty.line.All(), "\x1b[0m\x1b[32;40;5;1m");
}

TEST(DualOutputTest, EqualColourRuleStaysInTheSession) {
  PrintDoor d(1);
  d.ctx.session.currentColour = 3;
  d.ctx.session.backgroundColour = 3;
  PrintText(d.ctx, "x");
  EXPECT_EQ(d.ctx.session.backgroundColour, 0);
  EXPECT_EQ(d.ctx.session.currentColour, 3);
  EXPECT_EQ(d.line.All(), "\x1b[0m\x1b[33;40mx");
  // The background is still 0 from the first correction, so this makes both equal again, and black
  // on black turns to 7.
  d.ctx.session.currentColour = 0;
  PrintText(d.ctx, "");
  EXPECT_EQ(d.ctx.session.currentColour, 7);
}

TEST(DualOutputTest, StatusLineOnTheLocalScreenOnly) {
  PrintDoor d;
  DoorSession& s = d.ctx.session;
  s.callerFirstName = "John";
  s.callerLastName = "Smith";
  s.programTitle = "Freqhaven 1.00";
  s.nodeText = " 1";
  s.timeOn = "14:03:22";
  d.console.screen().Print("first\r\nsecond");
  DrawStatusLine(d.ctx);
  EXPECT_EQ(d.line.All(), "");
  // The name fills 29 columns, so the title starts in column 30, the node in 49 and the time in
  // 66.
  std::string want = "John Smith" + std::string(19, ' ') + "Freqhaven 1.00" + std::string(6, ' ') + "Node:  1" +
                     std::string(9, ' ') + "On: 14:03:22";
  EXPECT_EQ(d.Row(25), want);
  const platform::ScreenModel& m = d.console.screen();
  for (int col = 1; col <= 79; ++col) EXPECT_EQ(m.At(25, col).attr, 0x1b) << col;
  EXPECT_EQ(m.At(25, 80).attr, 0x07);
  // The scrolling region ends above row 25, so ordinary output cannot push the status line away.
  EXPECT_EQ(m.scrollBottom(), 24);
  EXPECT_EQ(m.attribute(), 0x07);
  // Output goes on above it, and a long name never reaches column 80.
  s.callerFirstName = std::string(60, 'N');
  s.programTitle = std::string(40, 'T');
  DrawStatusLine(d.ctx);
  EXPECT_EQ(m.At(25, 80).ch, ' ');
  EXPECT_EQ(m.cursorRow(), 2);
  EXPECT_EQ(d.Row(1), "first");
  // The name of 60 letters is cut to its 29 columns and the title keeps its place.
  EXPECT_EQ(d.Row(25).substr(0, 30), std::string(29, 'N') + "T");
}

TEST(DualOutputTest, PauseFlushesAndServesTheSnoopKey) {
  PrintDoor d;
  d.waiter.deliverDuringPauses = true;
  // DoorPause takes no keys, yet F9 must act during it, and the pause must still last its full 500
  // ms.
  d.Key(platform::kKeyF9);
  PrintText(d.ctx, "x");
  DoorPause(d.ctx, 500);
  EXPECT_EQ(d.line.sent, "x");
  EXPECT_EQ(d.ctx.session.snoopOn, -1);
  EXPECT_GE(d.clock.nowMs, 500);
}

}  // namespace
}  // namespace freqhaven
