/*
 * Drives the sysop's chat and the hang-up key through ReadLine with scripted keys: Type brings
 * bytes from the caller, Key a key of the sysop. The tests then check the bytes sent to the caller
 * against the rows of the local screen.
 */
#include "door/sysop/sysop_chat.h"

#include <gtest/gtest.h>

#include "door/testing/session_door.h"
#include "door/sysop/time_limit.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

using testing::SessionDoor;

TEST(SysopChatTest, BothSidesSeeBothAndThePromptComesBackWithWhatWasTyped) {
  SessionDoor d;
  d.ctx.settings.timeLimit = true;
  d.ctx.session.minutesLeft = 30;
  StartSessionClock(d.ctx);
  const double deadline = d.ctx.session.sessionDeadline;
  d.waiter.eventGapMs = 1000;  // every key a second after the last
  PrintText(d.ctx, "Enter Choice:  ");
  d.Type("2").Key(platform::kKeyF10);
  // One Type call arrives as one event, so hi, y, o, Enter, x with DEL, Escape, ok with backspace
  // and Escape make the eight seconds checked at the end.
  d.Type("hi").Key("y").Key("o").Key("\r");
  d.Type("x\x7f").Type("\x1b").Type("ok\b").Key("\x1b");
  d.Type("\r");
  EXPECT_EQ(ReadLine(d.ctx), "2");
  EXPECT_EQ(d.line.All(),
            "Enter Choice:  2\r\n"
            "Yo!  This is Ann,\r\n"
            "hiyo\r\n"
            "x\b \b"  // the caller's DEL erases on both sides; the caller's Escape is dropped
            "ok\b \b"
            "\r\n\r\nChat mode terminated\r\n"
            "Enter Choice:  2");
  // This banner is on the local screen only; the caller's bytes above go straight from the prompt
  // to the greeting.
  EXPECT_EQ(d.console.Row(2), "SysOp - Hit ESC to exit chat mode");
  EXPECT_EQ(d.console.Row(3), "Yo!  This is Ann,");
  EXPECT_EQ(d.console.Row(4), "hiyo");
  EXPECT_EQ(d.console.Row(5), "o");
  EXPECT_EQ(d.console.Row(7), "Chat mode terminated");
  EXPECT_EQ(d.console.Row(8), "Enter Choice:  2");
  // The caller's time stood still while they chatted: eight keys after
  // F10, the last the sysop's Escape.
  EXPECT_DOUBLE_EQ(d.ctx.session.sessionDeadline, deadline + 8);
}

TEST(SysopChatTest, ALongLineWrapsAtAWordBeforeColumn80) {
  SessionDoor d;
  // At six bytes a word the loop stops at 17 words, 102 bytes; 13 words take 77 columns and a
  // fourteenth would end at 83.
  std::string words;
  while (words.size() < 100) words += "radio ";
  d.Key(platform::kKeyF10).Type(words).Key("\x1b").Type("\r");
  ReadLine(d.ctx);
  for (int r = 1; r <= 24; ++r) EXPECT_LE(d.console.Row(r).size(), 79u) << r;
  EXPECT_EQ(d.console.Row(2), "Yo!  This is Ann,");
  // 13 whole words fit in 79 columns; the fourteenth starts the next line.
  std::string first;
  for (int i = 0; i < 13; ++i) first += i ? " radio" : "radio";
  EXPECT_EQ(d.console.Row(3), first);
  EXPECT_EQ(d.console.Row(4).rfind("radio radio", 0), 0u);
}

TEST(SysopChatTest, NothingInLocalMode) {
  SessionDoor d;
  d.ctx.session.localMode = 1;
  d.Key(platform::kKeyF10).Key("a").Key("\r");
  EXPECT_EQ(ReadLine(d.ctx), "A");
  EXPECT_EQ(d.console.Row(1), "A");
}

TEST(HangUpOnCallerTest, F8DropsTheLineAtOnceAndEndsWithItsOwnStatus) {
  SessionDoor d;
  PrintText(d.ctx, "Enter Choice:  ");
  // Without F8 the Return would finish the line normally, so the status shows that the hang-up
  // came first.
  d.Type("1").Key(platform::kKeyF8).Type("\r");
  EXPECT_EQ(d.Run([](DoorContext& c) { ReadLine(c); }), kExitSysopHangUp);
  EXPECT_TRUE(d.line.droppedByDoor);
  EXPECT_TRUE(d.line.closed);
  EXPECT_EQ(d.line.All(), "Enter Choice:  1");

  SessionDoor local;
  local.ctx.session.localMode = 1;
  // In local mode F8 does not end the session: ReadLine takes the Return and Run gives -1.
  local.Key(platform::kKeyF8).Key("\r");
  EXPECT_EQ(local.Run([](DoorContext& c) { ReadLine(c); }), -1);
  EXPECT_FALSE(local.line.droppedByDoor);
}

}  // namespace
}  // namespace freqhaven
