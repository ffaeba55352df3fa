/*
 * Runs each text through TakeCallerTag and then CallerNameOf, the order a standalone session uses
 * for the rlogin name.
 */
#include "door/startup/standalone_caller.h"

#include <gtest/gtest.h>

namespace freqhaven {
namespace {

TEST(StandaloneCallerTest, NamesArePrintableAndShortAndTagsComeOff) {
  struct Case {
    const char* in;
    const char* tag;
    const char* name;
  } cases[] = {
      {"john smith", "", "john smith"},
      {"  Ann   Lee  ", "", "Ann Lee"},
      {"\x1b[2Jbad\x7f\x01 guy", "", "[2Jbad guy"},
      {"[HVN]Zed", "[HVN]", "Zed"},
      {"[HVN] Zed Alpha", "[HVN]", "Zed Alpha"},
      {"[open", "", "[open"},
      {"[]x", "[]", "x"},
      {"abcdefghijklmnopqrstuvwxyz0123", "", "abcdefghijklmnopqrstuvwxy"},
      {"abcdefghijklmnopqrstuvwx z", "", "abcdefghijklmnopqrstuvwx"},
      {"caf\x82", "", "caf\x82"},
  };
  // The cut comes before the last trim: 24 letters, a blank and "z" are cut to 25 characters, and
  // the blank now at the end goes too, leaving 24.
  for (const Case& c : cases) {
    std::string tag;
    EXPECT_EQ(CallerNameOf(TakeCallerTag(c.in, tag)), c.name) << c.in;
    EXPECT_EQ(tag, c.tag) << c.in;
  }
}

}  // namespace
}  // namespace freqhaven
