// A caller whose terminal speaks UTF-8 (FREQHAVEN_CALLER_CHARSET=utf8), on
// a pseudo-terminal, seen through a terminal emulator decoding UTF-8.
#include <gtest/gtest.h>

#include "tests/caller_screen.h"
#include "tests/reliability_door.h"

namespace freqhaven::testing {
namespace {

TEST(CallerCharsetSession, GlyphsReachAUtf8CallerAndTypedUtf8IsStoredAsCp437) {
  NodeDirectory node("\"46.52\",\"LOW BAND\"\r\n");
  PtyProgram door({.path = BuildDir() + "/door/freqhaven",
                   .env = {{"FREQHAVEN_COM1", "stdio"}, {"FREQHAVEN_CALLER_CHARSET", "utf8"}},
                   .workDir = node.path});
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  {
    const std::string out = door.output();
    const CallerScreen title = RenderUtf8CallerScreen(out.substr(out.rfind("\x1b[2J") + 4));
    EXPECT_NE(title.Row(1).find("█"), std::string::npos);
    EXPECT_EQ(title.Row(7), "                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗");
    EXPECT_EQ(title.Text().find("\xef\xbf\xbd"), std::string::npos) << "a byte that is not UTF-8";
  }
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  ")) << Tail(door.output());
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: ")) << Tail(door.output());
  ASSERT_TRUE(Answer(door, "154.29\r", "Description: ")) << Tail(door.output());
  ASSERT_TRUE(Answer(door, "caf", "CAF")) << Tail(door.output());
  // é comes in two reads; its echo goes back as UTF-8.
  const size_t from = door.output().size();
  door.Write("\xc3");
  door.Write("\xa9");
  ASSERT_TRUE(door.ReadUntil("\xc3\xa9", 5000, from)) << Tail(door.output());
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  ")) << Tail(door.output());
  EXPECT_NE(node.Database().find("\"154.29\",\"CAF\x82\""), std::string::npos) << node.Database();
  ASSERT_TRUE(Answer(door, "5\r", "Thanks John")) << Tail(door.output());
}

}  // namespace
}  // namespace freqhaven::testing
