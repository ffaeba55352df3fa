/*
 * Tests the rlogin handshake parser, the choice of the caller's name and the window message
 * filter, then the filter's work inside LineCodec. Socket reads can split the bytes anywhere, so
 * the parser's good inputs and the filter's inputs are replayed in two pieces for every cut. The
 * same object takes both pieces, because what it remembers between calls is what is under test.
 */
#include "common/codec/rlogin_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/codec/line_codec.h"

namespace freqhaven::platform {
namespace {

using namespace std::string_literals;
using Step = RloginHandshakeParser::Step;

// Whole or cut at any byte, the fields come out and what follows the last
// NUL is the caller's, left over.
TEST(RloginHandshakeParserTest, TheFieldsComeOutInAnyCutAndWhatFollowsIsLeftOver) {
  // Exactly the limit, which still passes: a field breaks only when a byte comes after it already
  // holds kMostRloginField.
  const std::string longest(kMostRloginField, 'x');
  struct Case {
    std::string bytes;
    RloginHandshake fields;
    std::string leftOver;
  } cases[] = {
      {"\0root\0[HVN]Zed\0xterm/38400\0typed"s, {"root", "[HVN]Zed", "xterm/38400"}, "typed"},
      {"\0Ann\0\0vt100/9600\0"s, {"Ann", "", "vt100/9600"}, ""},
      {"\0\0\0\0\0"s, {"", "", ""}, "\0"s},
      {"\0"s + longest + "\0b\0t\0\xff"s, {longest, "b", "t"}, "\xff"},
  };
  // In the row of five NULs the first opens the handshake, the next three end three empty fields,
  // and the fifth is left for the line.
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      const std::string_view bytes = c.bytes;
      RloginHandshakeParser parser;
      size_t taken = parser.Take(bytes.substr(0, cut));
      // A first piece not taken to its end means the handshake became whole inside it, so the
      // count already marks where the left over bytes start.
      if (taken == cut) taken += parser.Take(bytes.substr(cut));
      ASSERT_EQ(parser.step(), Step::kWhole);
      EXPECT_EQ(parser.handshake().clientUser, c.fields.clientUser);
      EXPECT_EQ(parser.handshake().serverUser, c.fields.serverUser);
      EXPECT_EQ(parser.handshake().terminal, c.fields.terminal);
      EXPECT_EQ(bytes.substr(taken), c.leftOver);
    }
  }
}

TEST(RloginHandshakeParserTest, ABrokenHandshakeTakesNothingMoreAndACutOneWaits) {
  // One byte over the limit: the 257th 'x' breaks the parser, before the NUL that would end the
  // field.
  const std::string tooLong = "\0"s + std::string(kMostRloginField + 1, 'x') + "\0b\0t\0"s;
  struct Case {
    const char* what;
    std::string bytes;
    Step step;
  } cases[] = {
      {"no leading NUL", "root\0zed\0t\0"s, Step::kBroken},
      {"a field too long", tooLong, Step::kBroken},
      {"not whole yet", "\0root\0ze"s, Step::kMore},
  };
  for (const Case& c : cases) {
    RloginHandshakeParser parser;
    const size_t taken = parser.Take(c.bytes);
    EXPECT_EQ(parser.step(), c.step) << c.what;
    // An unfinished handshake has used up all its bytes; a broken one must refuse even well formed
    // bytes that follow.
    if (c.step == Step::kMore) EXPECT_EQ(taken, c.bytes.size()) << c.what;
    else EXPECT_EQ(parser.Take("\0\0\0\0"s), 0u) << c.what;
  }
}

TEST(RloginCallerNameTest, TheServerUserOrElseTheClientUser) {
  EXPECT_EQ(RloginCallerName({.clientUser = "root", .serverUser = "[HVN]Zed", .terminal = ""}), "[HVN]Zed");
  // A door server that puts the name in the client's field.
  EXPECT_EQ(RloginCallerName({.clientUser = "Ann", .serverUser = "", .terminal = ""}), "Ann");
}

TEST(RloginWindowFilterTest, WindowMessagesNeverReachTheKeysInAnyCutAndALineFeedIsEnter) {
  // Rows 0x0018 = 24 and columns 0x0050 = 80, then zero pixel sizes. The NULs among them need the
  // s suffix, or the string would end at the first.
  const std::string window = "\xff\xff" "ss" "\x00\x18\x00\x50\x00\x00\x00\x00"s;
  struct Case {
    std::string wire;
    std::string keys;
  } cases[] = {
      {"ab" + window + "c", "abc"},
      {window + window + "\r", "\r"},
      {"\xff" "x", "\xff" "x"},
      {"\xff\xff" "x", "\xff\xff" "x"},
      {"\xff\xff" "s" "x", "\xff\xff" "sx"},
      {"\xff" + window + "z", "\xff" "z"},
      // Enter as LF (a client in line mode), CR LF and CR NUL.
      {"5\n", "5\r"},
      {"5\r\n6\n\n", "5\r6\r\r"},
      {"5\r" + window + "\n", "5\r"},
      {"5\r\0"s, "5\r\0"s},
  };
  // With an extra FF before a message, the third FF releases one held byte and the other two still
  // start the match. A message between CR and LF does not part them, as its bytes never reach the
  // filter's CR memory.
  for (const Case& c : cases) {
    // Whole, and cut at every byte.
    for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
      RloginWindowFilter filter;
      std::string keys;
      filter.Filter(std::string_view(c.wire).substr(0, cut), keys);
      filter.Filter(std::string_view(c.wire).substr(cut), keys);
      EXPECT_EQ(keys, c.keys) << "cut at " << cut;
    }
  }
  // The line's codec takes them out, and is raw otherwise.
  LineCodec codec(CallerCharset::kCp437, /*telnet=*/false, /*rlogin=*/true);
  std::string door, replies, wire;
  codec.Incoming("9" + window + "\x7f\r", door, replies);
  EXPECT_EQ(door, "9\x7f\r");
  // FF goes out single, where telnet would double it, and CR LF is left alone.
  codec.Outgoing("\xff\r\n", wire);
  EXPECT_EQ(wire, "\xff\r\n");
}

}  // namespace
}  // namespace freqhaven::platform
