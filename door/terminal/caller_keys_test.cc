#include "door/terminal/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace freqhaven {
namespace {

TEST(CallerKeyLengthTest, OneCharacterOrOneWholeSequence) {
  struct {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"a", 1},
      {"ab", 1},
      {"\r\n", 1},
      {"\x7f", 1},
      {"\x1b", 1},
      {"\x1bx", 1},             // Escape, then a key of its own
      {"\x1b\x1b[A", 1},
      {"\x1b[A", 3},            // cursor up
      {"\x1b[Ax", 3},
      {"\x1b[1;5D\r", 6},       // ctrl+left
      {"\x1b[2~", 4},           // Insert
      {"\x1b[?1;2c", 7},        // a terminal's answer to a query
      {"\x1b[ q", 4},           // an intermediate byte
      {"\x1bOP", 3},            // F1 (SS3)
      {"\x1bOA\r", 3},
      {"\x1bO", 2},             // cut off by the end of the read
      {"\x1b[12", 4},
      {"\x1bO\r", 2},           // broken: the Enter stays a key
      {"\x1b[1\r", 3},
      {"\x9b" "A", 1},          // 155 is a CP437 character here
  };
  for (const auto& c : cases) EXPECT_EQ(CallerKeyLength(c.bytes), c.length) << c.bytes;
}

}  // namespace
}  // namespace freqhaven
