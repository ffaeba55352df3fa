/*
 * Checks the help page byte by byte in plain mode, then the placing of its colour sequences.
 */
#include <gtest/gtest.h>

#include "door/features/help.h"
#include "door/features/features_test_support.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;

TEST(ShowHelpTest, FifteenLinesFromTheClearToThePauseThenWhateverIsTypedIsIgnored) {
  FakeDoor door;
  testing::PlainCaller(door);
  // The pause echoes this text, and ShowHelp drops what was read.
  door.Enter("ANYTHING");
  ShowHelp(door.ctx);

  const std::string expected =
      testing::kClear + "\r\n" +
      "Freqhaven is very simple and straight-forward to use.\r\n"
      "\r\n"
      "1)     Any frequencies that you as a user enter into Freqhaven will NOT be\r\n"
      "       in the sorted order that the rest are.  The freqs are sorted when you\r\n"
      "       enter the door.\r\n"
      "\r\n"
      "2)     Xmodem, Ymodem, and Zmodem are the ONLY protocols supported for\r\n"
      "       the downloading of the data file.\r\n"
      "\r\n\r\n\r\n\r\n\r\n"
      "\r\n" +
      testing::kPausePrompt + "ANYTHING";
  EXPECT_EQ(door.line.All(), expected);
  // 15 lines follow the clear, 9 down to the protocol text and 6 empty ones; the pause prompt ends
  // the 16th.
  EXPECT_EQ(testing::Occurrences(expected.substr(testing::kClear.size()), "\r\n"), 16);
}

TEST(ShowHelpTest, TextInCyanAndTheLastEmptyLineInRed) {
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.ansiColourOn = 1;
  door.Enter("");
  ShowHelp(door.ctx);
  const std::string& out = door.line.All();
  EXPECT_EQ(out.substr(0, testing::Colour(3).size() + testing::kClear.size()),
            testing::Colour(3) + testing::kClear);
  EXPECT_NE(out.find(testing::Colour(3) + "       enter the door.\r\n"), std::string::npos);
  // The fifth cyan empty line, the red one and the pause prompt's colour must follow each other
  // directly. For 26, Colour gives foreground 32 (26 % 8 = 2), then 5 and 1.
  EXPECT_NE(out.find(testing::Colour(3) + "\r\n" + testing::Colour(1) + "\r\n" + testing::Colour(26)),
            std::string::npos);
}

}  // namespace
}  // namespace freqhaven
