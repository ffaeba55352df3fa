#include "common/codec/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace freqhaven::platform {
namespace {

std::string Scan(int c) { return std::string(1, '\0') + static_cast<char>(c); }

// The key units of what `d` decides at `nowMs`, added to `out`.
void Units(KeyDecoder& d, long long nowMs, std::deque<std::string>& out) {
  std::vector<Key> keys;
  d.Decode(nowMs, keys);
  for (const Key& k : keys) out.push_back(k.Unit());
}

std::deque<std::string> DecodeAll(const std::string& bytes, long long laterMs) {
  KeyDecoder d;
  std::deque<std::string> out;
  d.Feed(bytes, 1000);
  Units(d, 1000, out);
  Units(d, 1000 + laterMs, out);
  return out;
}

TEST(KeyDecoderTest, TerminalSequencesBecomePcKeys) {
  struct {
    std::string bytes;
    std::deque<std::string> keys;
  } cases[] = {
      {"\x1b[20~", {kKeyF9}},
      {"\x1bOw", {kKeyF9}},  // vt100
      {"\x1b[18~\x1b[19~\x1b[21~", {kKeyF7, kKeyF8, kKeyF10}},  // xterm, tmux, the Linux console
      {"\x1bOv\x1bOl\x1bOx", {kKeyF7, kKeyF8, kKeyF10}},
      {"\x1bOP\x1b[[A\x1b[21~", {Scan(59), Scan(59), Scan(68)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Scan(72), Scan(80), Scan(77), Scan(75)}},
      {"\x1b[1~\x1bOH\x1b[4~\x1bOF", {Scan(71), Scan(71), Scan(79), Scan(79)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Scan(82), Scan(83), Scan(73), Scan(81)}},
      {"a\x7f\b\r", {"a", "\b", "\b", "\r"}},
      {"\x1b[15;2~x", {"x"}},  // a key we do not know is dropped whole
      {"\xc4", {"\xc4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes, 0), c.keys) << c.bytes.substr(1);
}

TEST(KeyDecoderTest, LoneEscapeWaitsForTheRestThenIsEscape) {
  KeyDecoder d;
  std::deque<std::string> out;
  d.Feed("\x1b", 1000);
  Units(d, 1010, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.PendingMs(1010), kEscapeWaitMs - 10);
  // The rest of F9 arrives in time.
  d.Feed("[20", 1020);
  Units(d, 1020, out);
  EXPECT_TRUE(out.empty());
  d.Feed("~", 1030);
  Units(d, 1030, out);
  EXPECT_EQ(out, std::deque<std::string>{kKeyF9});
  out.clear();
  d.Feed("\x1b", 2000);
  Units(d, 2000 + kEscapeWaitMs, out);
  EXPECT_EQ(out, std::deque<std::string>{"\x1b"});
  EXPECT_EQ(d.PendingMs(3000), -1);
}

// The caller's keys of `reads`, one read after another: a character as
// itself, a function or cursor key as '#', a byte nobody typed as '~' and
// itself. Held bytes stay held.
std::string CallerKeys(const std::vector<std::string>& reads, KeyDecoder& d) {
  std::string shown;
  for (const std::string& read : reads) {
    std::vector<Key> keys;
    d.Feed(read, 0);
    d.Decode(0, keys);
    for (const Key& k : keys) {
      if (k.function()) {
        shown += '#';
      } else {
        if (!k.typed) shown += '~';
        shown += static_cast<char>(k.byte);
      }
    }
  }
  return shown;
}

TEST(CallerKeyDecoderTest, OneCharacterOrOneWholeSequence) {
  struct {
    std::string bytes, keys;
    size_t held = 0;
  } cases[] = {
      {"a", "a"},
      {"ab", "ab"},
      {"\r\n", "\r\n"},
      {"\x7f\b", "\b\b"},              // DEL and BS: the one erase key
      {"\x1b", "", 1},                   // held, however long it waits
      {"\x1bx", "x"},                    // a lone Escape is no key
      {"\x1b\x1b[A", "#"},
      {"\x1b[A", "#"},                   // cursor up
      {"\x1b[Ax", "#x"},
      {"\x1b[1;5D\r", "#\r"},            // ctrl+left
      {"\x1b[2~", "#"},                  // Insert
      {"\x1b[ q", "#"},                  // an intermediate byte
      {"\x1bOP", "#"},                   // F1 (SS3)
      {"\x1b[[A", "#"},                  // F1 on the Linux console
      {"\x1bOA\r", "#\r"},
      {"\x1bO", "", 2},                  // cut off by the end of the read
      {"\x1b[12", "", 4},
      {"\x1bO\r", "\r"},                 // broken: the Enter stays a key
      {"\x1b[1\r", "\r"},
      {"\x9b" "A", "\x9b" "A"},           // 155 is a CP437 character here
      {"\x1b[" + std::string(40, '1') + "x", std::string(10, '1') + "x"},  // past the cap of 32
  };
  for (const auto& c : cases) {
    KeyDecoder d(KeySide::kCaller);
    EXPECT_EQ(CallerKeys({c.bytes}, d), c.keys) << c.bytes.substr(1);
    EXPECT_EQ(d.held(), c.held) << c.bytes.substr(1);
    EXPECT_EQ(d.PendingMs(0), -1);
  }
}

TEST(CallerKeyDecoderTest, WhatTheTerminalSendsByItselfIsNoKey) {
  struct {
    std::string bytes, keys;
  } cases[] = {
      {"\x1b[12;40R", ""},                    // cursor position report
      {"\x1b[?1;2c", ""},                     // device attributes
      {"\x1b[>0;95;0c", ""},
      {"\x1b[0n", ""},                        // status report
      {"\x1b]11;rgb:0000/0000/0000\a", ""},   // a colour query's answer
      {"\x1bP$q\x1b\\x", "x"},               // a string reply ended by ST
      // Telnet commands on a raw line go on as the bytes they are, typed
      // by nobody; IAC IAC is the typed 255.
      {"\xff\xfb\x01x", "~\xff~\xfb~\x01x"},
      {"\xff\xff", "\xff~\xff"},
      {"\xff\x7f", "~\xff~\b"},  // DEL erases even there, as it always did
  };
  for (const auto& c : cases) {
    KeyDecoder d(KeySide::kCaller);
    EXPECT_EQ(CallerKeys({c.bytes}, d), c.keys) << c.bytes.substr(1);
  }
}

// A cursor position report is no key, but its column is kept for whoever
// asked where the cursor was: the first one of a read, once.
TEST(CallerKeyDecoderTest, ACursorReportsColumnIsKeptOnce) {
  struct {
    std::string bytes, keys;
    int column;
  } cases[] = {
      {"\x1b[1;2Rjohn\n", "john\n", 2},
      {"ab\x1b[24;3R\x1b[5;2R", "ab", 3},
      {"\x1b[?1;2c\x1b[0n", "", 0},
      {"\x1b[;2R", "", 0},
      {"x", "x", 0},
  };
  for (const auto& c : cases) {
    KeyDecoder d(KeySide::kCaller);
    EXPECT_EQ(CallerKeys({c.bytes}, d), c.keys) << c.bytes.substr(1);
    EXPECT_EQ(d.TakeReportedColumn(), c.column) << c.bytes.substr(1);
    EXPECT_EQ(d.TakeReportedColumn(), 0);
  }
}

// Every cut of a cursor key and of a cursor position report, in two reads:
// the same as in one.
TEST(CallerKeyDecoderTest, ASequenceIsHeldAcrossReads) {
  for (const std::string& sequence : {std::string("\x1b[D"), std::string("\x1b[24;80R"), std::string("\x1bOP")}) {
    const std::string whole = "1" + sequence + "2";
    KeyDecoder once(KeySide::kCaller);
    const std::string expected = CallerKeys({whole}, once);
    for (size_t cut = 1; cut < whole.size(); ++cut) {
      KeyDecoder d(KeySide::kCaller);
      EXPECT_EQ(CallerKeys({whole.substr(0, cut), whole.substr(cut)}, d), expected) << sequence.substr(1) << cut;
      EXPECT_EQ(d.held(), 0u);
    }
  }
}

}  // namespace
}  // namespace freqhaven::platform
