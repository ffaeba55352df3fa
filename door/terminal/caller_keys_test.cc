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

TEST(TypedBytesTest, WhatTheTerminalSendsByItselfIsNoKey) {
  struct {
    std::string unit;
    std::string typed;
  } cases[] = {
      {"a", "a"},
      {"\x1b[A", "\x1b[A"},                   // an arrow key is a key
      {"\x1b[12;40R", ""},                    // cursor position report
      {"\x1b[?1;2c", ""},                     // device attributes
      {"\x1b[>0;95;0c", ""},
      {"\x1b[0n", ""},                        // status report
      {"\x1b]11;rgb:0000/0000/0000\a", ""},   // a colour query's answer
      {"\xff\xfb\x01\xff\xfd\x03", ""},       // telnet WILL ECHO, DO SGA
      {"\xff\xfa\x18\x00XTERM\xff\xf0", ""},  // telnet terminal type
      {"\xff\xff", "\xff"},                   // the data byte 255
      {"\xff\xfb\x01x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedBytes(c.unit), c.typed) << c.unit.substr(1);
}

}  // namespace
}  // namespace freqhaven
