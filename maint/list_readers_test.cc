/*
 * Feeds short literal inputs to the text, frequency, format and file readers, and to the JSON
 * reader beneath them, and compares exact results. Inputs are spelled in raw UTF-8 bytes and
 * expected fields in CP437 bytes, so the outcome does not hang on the source file's encoding.
 * Refusals are checked only as a thrown RunError, not by its detail text.
 */
#include "maint/list_readers.h"

#include <gtest/gtest.h>

#include "common/run_error.h"
#include "maint/json_reader.h"

namespace freqhaven {
namespace {

TEST(ListReadersTest, OtherProgramsTextsBecomeDatabaseFields) {
  struct Case {
    std::string utf8, field;
  };
  // One character gives one `?` however many bytes it takes: the four-byte emoji too. U+263A gets
  // `?` although CP437 draws a smile at 0x01, a control code; U+0085 counts as a control character
  // and vanishes.
  for (const Case& c : {Case{"Caf\xC3\xA9 \"Blue\"", "Caf\x82 'Blue'"}, Case{"  tab\t\x01 end  ", "tab end"},
                        Case{"\xE2\x82\xAC euro \xF0\x9F\x93\xBB", "? euro ?"}, Case{"bad \xC3 byte", "bad ? byte"},
                        Case{"smile \xE2\x98\xBA", "smile ?"}, Case{"\xC2\x85next", "next"}})
    EXPECT_EQ(FieldOfListText(c.utf8), c.field) << c.utf8;
}

TEST(ListReadersTest, FrequenciesKeepTheFewestDecimals) {
  EXPECT_EQ(FrequencyTextOfHz(146520000), "146.52");
  EXPECT_EQ(FrequencyTextOfHz(100000000), "100.0");
  EXPECT_EQ(FrequencyTextOfHz(462562500), "462.5625");
  // One hertz is the sixth decimal of a megahertz, so 7 Hz needs all six.
  EXPECT_EQ(FrequencyTextOfHz(7), "0.000007");
}

TEST(ListReadersTest, TheFormatIsFoundFromTheFirstBytes) {
  // A byte order mark before the header must not hide the format.
  EXPECT_EQ(ListFormatOfContent("\xEF\xBB\xBFLocation,Name,Frequency\r\n"), ListFormat::kChirp);
  EXPECT_EQ(ListFormatOfContent("# Tag name          ;  color\n"), ListFormat::kGqrx);
  EXPECT_EQ(ListFormatOfContent("\n  {\"bookmarks\": {}}"), ListFormat::kSdrpp);
  EXPECT_EQ(ListFormatOfContent("\"146.52\",\"calling\"\r\n"), ListFormat::kFreqhaven);
  EXPECT_FALSE(ListFormatOfContent("Dear sysop,\n"));
  EXPECT_FALSE(ListFormatOfContent(""));
}

TEST(ListReadersTest, AChirpRowWithoutAFrequencyIsLeftOutAndOneWithoutItsColumnsRefusesTheFile) {
  // Row 1 has an empty Comment and falls back to its Name; row 3 has both and the Comment wins,
  // its quoted comma kept.
  const ReadList list = ReadListFile("Location,Name,Frequency,Mode,Comment\r\n1,CALL,146.520000,FM,\r\n"
                                     "2,,,FM,\r\n3,\"A, B\",27.185,AM,\"CB, 19\"\r\n",
                                     ListFormat::kChirp, "t.csv");
  ASSERT_EQ(list.records.size(), 2u);
  EXPECT_EQ(list.records[0], (FrequencyRecord{"146.52", "CALL"}));
  EXPECT_EQ(list.records[1], (FrequencyRecord{"27.185", "CB, 19"}));
  EXPECT_EQ(list.unusable, 1);
  // Three fields under a four-column header.
  EXPECT_THROW(ReadListFile("Location,Name,Frequency,Mode\r\n1,CALL,146.52\r\n", ListFormat::kChirp, "t"), RunError);
  EXPECT_THROW(ReadListFile("Location,Name,Frequency\r\n1,\"CALL,146.52\r\n", ListFormat::kChirp, "t"), RunError);
  // The frequency has a letter O for a zero: refused, not counted as unusable like the empty one
  // above.
  EXPECT_THROW(ReadListFile("Location,Name,Frequency\r\n1,CALL,1O6.5\r\n", ListFormat::kChirp, "t"), RunError);
}

TEST(ListReadersTest, JsonNestedBeyondTheDepthOrCutShortIsRefused) {
  // The brackets balance, so only the depth can be the reason for refusal.
  EXPECT_THROW(ReadJson(std::string(1000, '[') + std::string(1000, ']'), "deep"), RunError);
  EXPECT_THROW(ReadJson("{\"bookmarks\": {\"a\": {\"frequency\": 1", "cut"), RunError);
  const JsonValue v = ReadJson(" {\"a\\u00e9\": [true, false, null, -1.5e3, \"x\\\"\"]} ", "ok");
  // Names and values run in parallel: values[0] belongs to names[0].
  ASSERT_EQ(v.names.size(), 1u);
  EXPECT_EQ(v.names[0], "a\xC3\xA9");
  EXPECT_TRUE(v.values[0].items[0].boolean);
  EXPECT_FALSE(v.values[0].items[1].boolean);
  EXPECT_EQ(v.values[0].items[3].number, -1500);
  EXPECT_EQ(v.values[0].items[4].text, "x\"");
}

}  // namespace
}  // namespace freqhaven
