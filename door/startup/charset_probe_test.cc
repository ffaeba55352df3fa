/*
 * Feeds ReportedColumn whole, embedded, cut-off and malformed replies.
 */
#include "door/startup/charset_probe.h"

#include <gtest/gtest.h>

namespace freqhaven {
namespace {

// Column 0 means no usable report: ESC [ 24 ; 2 still lacks its R, and the row 99999999 exceeds
// the digit bound.
TEST(CharsetProbeTest, TheColumnOfACursorPositionReport) {
  struct Case {
    const char* reply;
    int column;
  } cases[] = {
      {"\x1b[24;2R", 2},       {"\x1b[1;3R", 3},      {"x\x1b[5;2Ry", 2},   {"\x1b[A\x1b[7;3R", 3},
      {"\x1b[24;2", 0},        {"\x1b[;2R", 0},       {"\x1b[2R", 0},       {"\x1b[24;0R", 0},
      {"", 0},                 {"\x1b[99999999;2R", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportedColumn(c.reply), c.column) << c.reply + 1;
}

}  // namespace
}  // namespace freqhaven
