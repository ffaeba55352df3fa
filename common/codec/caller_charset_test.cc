/*
 * Runs the encoder, the decoder and the setting parser over tables of byte strings. The two Feed
 * overloads give both codecs one call shape, so a single Check template can drive either of them.
 */
#include "common/codec/caller_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace freqhaven::platform {
namespace {

struct Case {
  const char* name;
  std::string in, out;
};

void Feed(Utf8CallerEncoder& codec, std::string_view in, std::string& out) { codec.Encode(in, out); }
void Feed(Utf8CallerDecoder& codec, std::string_view in, std::string& out) { codec.Decode(in, out); }

// Both codecs keep their state across calls: each case runs whole and
// again one byte per call.
template <typename Codec>
void Check(const Case& c) {
  for (bool bytewise : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (bytewise ? " (a byte per call)" : ""));
    // New for each pass, so nothing held from the whole run can reach the bytewise one.
    Codec codec;
    std::string out;
    if (bytewise)
      for (char b : c.in) Feed(codec, std::string_view(&b, 1), out);
    else
      Feed(codec, c.in, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(CallerCharsetTest, DoorOutputGoesAsGlyphsWithSequencesAndControlsAsTheyAre) {
  // Literals are split where a hex digit follows an escape: "\x1bc" would be read as one escape,
  // not as ESC and c.
  const Case cases[] = {
      {"text and blocks", "Hi \xdb\xb0\xc9\xcd\xbb \x82", "Hi █░╔═╗ é"},
      {"an ANSI sequence stays whole", "\x1b[1;33m\xdb\x1b[2J", "\x1b[1;33m█\x1b[2J"},
      {"controls stay controls", "\r\n\b \b\x07", "\r\n\b \b\x07"},
      {"a sequence broken by a glyph ends there", "\x1b[1\xdb", "\x1b[1█"},
      {"ESC and another byte", "\x1b" "c\xdb", "\x1b" "c█"},
      {"byte 255 is a no-break space", "\xff", "\xc2\xa0"},
  };
  for (const Case& c : cases) Check<Utf8CallerEncoder>(c);
}

TEST(CallerCharsetTest, TypedUtf8BecomesCp437OrIsDropped) {
  // In the malformed row, E0 80 AF adds up to 0x2F, below the 0x800 a three-byte form must reach,
  // and ED A0 80 gives the surrogate 0xD800. A cut-off C3 does not swallow the 5 after it, and E2
  // 96 gives way to C3 A9, which becomes 0x82.
  const Case cases[] = {
      {"ASCII as it is", "abc\r\x7f", "abc\r\x7f"},
      {"letters and blocks of CP437", "é█ñ\xc2\xa0", "\x82\xdb\xa4\xff"},
      {"characters CP437 lacks are dropped", "a€b😀c", "abc"},
      {"glyphs of control bytes are not controls", "☺⌂→", ""},
      {"malformed: stray, overlong, surrogate, cut short, raw CP437",
       "\xa9" "1\xc0\xaf" "2\xe0\x80\xaf" "3\xed\xa0\x80" "4\xc3" "5\xe2\x96" "\xc3\xa9\x82", "12345\x82"},
  };
  for (const Case& c : cases) Check<Utf8CallerDecoder>(c);
}

TEST(CallerCharsetTest, SettingValues) {
  struct {
    const char* value;
    bool known;
    CallerCharset charset;
  } cases[] = {{"", true, CallerCharset::kCp437},     {"cp437", true, CallerCharset::kCp437},
               {"CP437", true, CallerCharset::kCp437}, {"utf8", true, CallerCharset::kUtf8},
               {"UTF-8", true, CallerCharset::kUtf8},  {"latin1", false, CallerCharset::kCp437}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The parser leaves its output alone for an unknown value, so the latin1 row expects this
    // starting value.
    CallerCharset got = CallerCharset::kCp437;
    EXPECT_EQ(ParseCallerCharset(c.value, got), c.known);
    EXPECT_EQ(got, c.charset);
  }
}

}  // namespace
}  // namespace freqhaven::platform
