/*
 * Runs KeyDecoder on invented clock times, so nothing sleeps or needs a terminal. Whole byte
 * strings go through a fresh decoder and the key units are compared. A second test keeps one
 * decoder and moves the clock across its Escape wait.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/local_keyboard.h"

namespace freqhaven::platform {
namespace {

std::string Scan(int c) { return std::string(1, '\0') + static_cast<char>(c); }

// With `laterMs` 0 no time passes, so whatever comes out was decided by the bytes alone, not by
// the timeout.
std::deque<std::string> DecodeAll(const std::string& bytes, long long laterMs) {
  KeyDecoder d;
  std::deque<std::string> out;
  d.Feed(bytes, 1000);
  d.Decode(1000, out);
  d.Decode(1000 + laterMs, out);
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
  d.Decode(1010, out);
  EXPECT_TRUE(out.empty());
  // The wait runs from the Escape's arrival: 1000 + 50 - 1010 leaves 40. Later feeds don't restart
  // it while the Escape is still pending.
  EXPECT_EQ(d.PendingMs(1010), kEscapeWaitMs - 10);
  // The rest of F9 arrives in time.
  d.Feed("[20", 1020);
  d.Decode(1020, out);
  EXPECT_TRUE(out.empty());
  d.Feed("~", 1030);
  d.Decode(1030, out);
  EXPECT_EQ(out, std::deque<std::string>{kKeyF9});
  out.clear();
  d.Feed("\x1b", 2000);
  // Exactly 50 ms already counts as timed out.
  d.Decode(2000 + kEscapeWaitMs, out);
  EXPECT_EQ(out, std::deque<std::string>{"\x1b"});
  EXPECT_EQ(d.PendingMs(3000), -1);
}

}  // namespace
}  // namespace freqhaven::platform
