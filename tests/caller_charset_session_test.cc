// A caller whose terminal speaks UTF-8 (FREQHAVEN_CALLER_CHARSET=utf8), on
// a pseudo-terminal, seen through a terminal emulator decoding UTF-8.
#include <gtest/gtest.h>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

TEST(CallerCharsetSessionTest, GlyphsReachAUtf8CallerAndTypedUtf8IsStoredAsCp437) {
  NodeDirectory node("\"46.52\",\"LOW BAND\"\r\n");
  PtyProgram door(
      DoorOptions(node, {.line = DoorStart::Line::kStdio, .env = {{"FREQHAVEN_CALLER_CHARSET", "utf8"}}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  {
    const std::string out = door.output();
    const CallerScreen title = RenderUtf8CallerScreen(out.substr(out.rfind("\x1b[2J") + 4));
    EXPECT_NE(title.Row(1).find("█"), std::string::npos);
    EXPECT_EQ(title.Row(7), "                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗");
    EXPECT_EQ(title.Text().find("\xef\xbf\xbd"), std::string::npos) << "a byte that is not UTF-8";
  }
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  ASSERT_TRUE(Answer(door, "154.29\r", "Description: "));
  ASSERT_TRUE(Answer(door, "caf", "CAF"));
  // é comes in two reads; its echo goes back as UTF-8.
  const size_t from = door.output().size();
  door.Write("\xc3");
  door.Write("\xa9");
  ASSERT_TRUE(door.ReadUntil("\xc3\xa9", 5000, from));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  EXPECT_NE(node.Database().find("\"154.29\",\"CAF\x82\""), std::string::npos) << node.Database();
  ASSERT_TRUE(Answer(door, "5\r", "Thanks John"));
}

}  // namespace
}  // namespace freqhaven::testing
