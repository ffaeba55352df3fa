/*
 * Checks the range browser from its layout rule up to whole screens. LayOutRecord and InsideRange
 * are called directly; the listing and the menu run against a data file in a scratch directory,
 * with a fake door that supplies the answers and records the bytes sent. A listing takes its
 * length from session.recordCount and not from the file, so the count has to be set to suit the
 * records written.
 */
#include "door/features/range_browser.h"

#include <gtest/gtest.h>

#include "common/cp437.h"
#include "common/database/frequency_file.h"
#include "common/run_error.h"
#include "door/features/features_test_support.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::OutOfScript;
using testing::ScratchDir;

// Two printed lines, although the page count starts at 3.
const std::string kHeader =
    "       Freq          Description\r\n"
    "       ----          -----------\r\n";

std::string Records(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string file;
  // Fields go between the quotes as they are, so a quote inside a field would end it early.
  for (const auto& [f, d] : records) file += "\"" + f + "\",\"" + d + "\"\r\n";
  return file;
}

// Lists one range of `file` for a plain-mode caller who presses Enter at
// every pause; returns what the caller received.
std::string List(const std::string& file, int64_t count, int lower, int upper, int pauses) {
  ScratchDir dir;
  ScratchDir::Write("FREQHAVEN.DAT", file);
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = count;
  for (int i = 0; i < pauses; ++i) door.Enter("");
  ListRange(door.ctx, lower, upper);
  // Together with the OutOfScript thrown when input runs out, this fixes the number of pauses: an
  // answer left over means the listing stopped less often than expected.
  EXPECT_TRUE(door.waiter.script.empty());
  return door.line.All();
}

TEST(LayOutRecordTest, PointInColumnTenForTheTableAndAFixedPlaceForOtherTexts) {
  struct Case {
    std::string frequency, lead, between;
  };
  // For "46.52" the point is the third character: 7 blanks in front put it in column 10, and 15 -
  // 5 = 10 blanks follow, so the description starts in column 23. "6.5" has its point second,
  // which is not an aligned form, so it gets 6 blanks in front and 15 - 3 = 12 after, and the
  // description starts in column 22.
  const std::vector<Case> cases = {
      {"46.52", "       46.52", std::string(10, ' ')},
      {"46.525", "       46.525", std::string(9, ' ')},
      {"46.5250", "       46.5250", std::string(8, ' ')},
      {"146.52", "      146.52", std::string(9, ' ')},
      {"146.520", "      146.520", std::string(8, ' ')},
      {"146.5200", "      146.5200", std::string(7, ' ')},
      {" 146.52 ", "      146.52", std::string(9, ' ')},
      // Not in the table: from column 7, the description from column 22...
      {"146", "      146", std::string(12, ' ')},
      {"146.5", "      146.5", std::string(10, ' ')},
      {"146.52001", "      146.52001", std::string(6, ' ')},
      {"6.5", "      6.5", std::string(12, ' ')},
      {"1.2345", "      1.2345", std::string(9, ' ')},
      {"12345678901234", "      12345678901234", " "},
      // ...or one blank after a text that reaches column 21.
      {"146.52 MHZ FIRE", "      146.52 MHZ FIRE", " "},
      {"146.52 MHZ FIRE DEPT", "      146.52 MHZ FIRE DEPT", " "},
  };
  for (const Case& c : cases) {
    const ListedLine line = LayOutRecord(c.frequency, "DESC");
    EXPECT_EQ(line.lead, c.lead) << c.frequency;
    EXPECT_EQ(line.tail, c.between + "DESC") << c.frequency;
  }
}

TEST(ListRangeTest, ListsOnlyValuesStrictlyInsideTheRangeInFileOrder) {
  const std::string file = Records({{"100", "LOWER BOUND"},
                                    {"146.52", "CALLING"},
                                    {"99.9999", "BELOW"},
                                    {"100.0001", "JUST IN"},
                                    {"200.0000", "UPPER BOUND"},
                                    {"FIRE", "NO NUMBER"},
                                    {"199.9999", "TOP"},
                                    {"46.52", "TWO DIGITS"}});
  // Both bounds are left out: 100 and 200.0000 fail while 100.0001 and 199.9999 pass. FIRE is
  // listed in neither range.
  const std::string out = List(file, 8, 100, 200, 1);
  EXPECT_EQ(out, testing::kClear + kHeader +
                     "      146.52         CALLING\r\n"
                     "      100.0001       JUST IN\r\n"
                     "      199.9999       TOP\r\n"
                     "\r\n" + testing::kPausePrompt);
  // 99.9999 comes before 46.52 because the listing keeps the file's order and does not sort.
  const std::string low = List(file, 8, 0, 100, 1);
  EXPECT_EQ(low, testing::kClear + kHeader +
                     "       99.9999        BELOW\r\n"
                     "       46.52          TWO DIGITS\r\n"
                     "\r\n" + testing::kPausePrompt);
}

TEST(ListRangeTest, AnEmptyRangeShowsTheHeaderAndThePause) {
  // 900 equals the upper bound and 0 is below the lower one, so both records are read and passed
  // over.
  const std::string out = List(Records({{"900", "TOO HIGH"}, {"0", "ZERO"}}), 2, 800, 900, 1);
  EXPECT_EQ(out, testing::kClear + kHeader + "\r\n" + testing::kPausePrompt);
}

std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) {
    // Adding 1000 keeps the decimals at four digits, so each text has 8 characters and 15 - 8 = 7
    // blanks follow it.
    s += "      150." + std::to_string(1000 + i) + "       CH " + std::to_string(i) + "\r\n";
  }
  return s;
}

TEST(ListRangeTest, PageBreaksAfterEighteenMatchesEvenWhenNoneFollows) {
  std::vector<std::pair<std::string, std::string>> records;
  for (int i = 1; i <= 19; ++i) records.push_back({"150." + std::to_string(1000 + i), "CH " + std::to_string(i)});
  const std::string page2 = testing::kClear + kHeader;
  // 18 matches: a second page with only the header.
  records.push_back({"450", "ELSEWHERE"});
  // The count goes from 3 to 21 on the 18th match, which passes the limit of 20. The break comes
  // at once, before another record is looked at, hence a page without records and two pauses.
  std::vector<std::pair<std::string, std::string>> eighteen(records.begin(), records.begin() + 18);
  EXPECT_EQ(List(Records(eighteen), 18, 100, 200, 2),
            testing::kClear + kHeader + Lines(1, 18) + "\r\n" + testing::kPausePrompt + page2 + "\r\n" +
                testing::kPausePrompt);
  // 19 matches: one record on the second page.
  EXPECT_EQ(List(Records(records), 20, 100, 200, 2),
            testing::kClear + kHeader + Lines(1, 18) + "\r\n" + testing::kPausePrompt + page2 + Lines(19, 19) +
                "\r\n" + testing::kPausePrompt);
}

TEST(ListRangeTest, ReadsExactlyTheCountedRecords) {
  const std::string file = Records({{"146.52", "ONE"}, {"146.53", "TWO"}, {"146.54", "THREE"}});
  const std::string out = List(file, 2, 100, 200, 1);
  EXPECT_NE(out.find("ONE"), std::string::npos);
  EXPECT_EQ(out.find("THREE"), std::string::npos);

  ScratchDir dir;
  ScratchDir::Write("FREQHAVEN.DAT", file);
  FakeDoor door;
  testing::PlainCaller(door);
  // One more than the file holds, so the fourth read fails and the closing pause is not reached;
  // no answer is queued.
  door.ctx.session.recordCount = 4;
  try {
    ListRange(door.ctx, 100, 200);
    FAIL() << "read past the end without an error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kInputPastEnd);
    // The stage must still be set after the exception has left ListRange, so that code catching it
    // can tell where it came from.
    EXPECT_EQ(door.ctx.stage, kStageFeatures);
  }
}

TEST(ListRangeTest, AMissingFileIsFileNotFoundBeforeTheScreenIsCleared) {
  ScratchDir dir;
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = 1;
  try {
    ListRange(door.ctx, 100, 200);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kFileNotFound);
  }
  // The reader is opened before the form feed is printed, so a failed open leaves the caller's
  // screen untouched.
  EXPECT_EQ(door.line.All(), "");
}

TEST(ListRangeTest, FindsTheFileWhateverItsCase) {
  ScratchDir dir;
  ScratchDir::Write("freqhaven.dat", Records({{"146.52", "LOWER CASE NAME"}}));
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = 1;
  door.Enter("");
  ListRange(door.ctx, 100, 200);
  EXPECT_NE(door.line.All().find("LOWER CASE NAME"), std::string::npos);
}

std::string RangeMenuBytes() {
  const std::string l = "                       ";
  std::string s = testing::kClear;
  s += l + "╔══════════════════════════════╗\r\n";
  s += l + "║     Freqhaven View Menu      ║\r\n";
  s += l + "╟──────────────────────────────╢\r\n";
  for (int k = 0; k < 9; ++k) {
    s += l + "║  " + std::to_string(k + 1) + ")  " + std::to_string(k) + "00.0000 - " + std::to_string(k) +
         "99.9999     ║\r\n";
  }
  s += l + "║  Q)  Quit to Main Menu       ║\r\n";
  s += l + "╚══════════════════════════════╝\r\n";
  s += "\r\n                              Enter Choice:  ";
  return Cp437(s);
}

TEST(RunRangeMenuTest, RedrawsOnAnythingElseListsOnADigitAndQuitsOnQ) {
  ScratchDir dir;
  ScratchDir::Write("FREQHAVEN.DAT", Records({{"146.52", "CALLING"}}));
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = 1;
  // 10 and Q1 match no key as a whole. After 2, the empty line answers the listing's pause; q
  // comes back as Q from ReadLine and ends the menu.
  door.Enter("").Enter("10").Enter("Q1").Enter("2").Enter("").Enter("q");
  RunRangeMenu(door.ctx);
  const std::string menu = RangeMenuBytes();
  EXPECT_EQ(door.line.All(), menu + menu + "10" + menu + "Q1" + menu + "2" + testing::kClear + kHeader +
                                 "      146.52         CALLING\r\n\r\n" + testing::kPausePrompt + menu + "Q");
}

TEST(RunRangeMenuTest, ColoursOfTheMenuAndTheListing) {
  ScratchDir dir;
  ScratchDir::Write("FREQHAVEN.DAT", Records({{"146.52", "CALLING"}}));
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.ansiColourOn = 1;
  door.ctx.session.recordCount = 1;
  door.Enter("2").Enter("").Enter("Q");
  RunRangeMenu(door.ctx);
  using testing::Colour;
  const std::string& out = door.line.All();
  EXPECT_EQ(out.substr(0, Colour(1).size() + testing::kClear.size()), Colour(1) + testing::kClear);
  EXPECT_NE(out.find(Cp437(Colour(1) + "                       ║" + Colour(15) + "  9)" + Colour(2) +
                           "  800.0000 - 899.9999     " + Colour(1) + "║\r\n")),
            std::string::npos);
  EXPECT_NE(out.find(Colour(15) + "       Freq          Description\r\n" + Colour(15) + "       ----"),
            std::string::npos);
  // Lead and tail are separate prints, so the colour is sent twice on one line.
  EXPECT_NE(out.find(Colour(2) + "      146.52" + Colour(2) + "         CALLING\r\n"), std::string::npos);
}

}  // namespace
}  // namespace freqhaven

namespace freqhaven {
namespace {

TEST(InsideRangeTest, AgreesWithTheNumericValueOfEveryText) {
  // Texts at the edges of the digit path. 99.9999999999999999999 has too many digits for it: its
  // nearest double is 100, which is outside 0 to 100, while its digits alone would put it inside.
  std::vector<std::string> texts = {"0", "0.0", "0.0001", ".5", "100", "100.", "100.0000", "100.0001", "99.9999",
                                    "  146.52", "146.52  ", "146 .52", "1e2", "1D2", "&H64", "-5", "+150", "",
                                    " ", ".", "FIRE", "146.52 FIRE", "146,52", "150.1.2", "\t150", "150\n",
                                    "99.9999999999999999999", "199.99999999999999", "0000000000000150.5",
                                    "199.999999999999", "1000000000000000000000"};
  // And a spread of random plain and odd texts.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps, and the fixed seed makes every run try the same texts.
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) % 1000; };
  const std::string alphabet = "0123456789. E-";
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    // Lengths run from 1 to 9. Two out of three texts draw only on the first 11 characters, the
    // digits and the point, which favours plain decimals.
    for (int n = 1 + next() % 9; n > 0; --n) t += alphabet[next() % (i % 3 ? 11 : alphabet.size())];
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    const double value = FrequencyValue(text);
    for (int lower = 0; lower < 900; lower += 100) {
      EXPECT_EQ(InsideRange(text, lower, lower + 100), value > lower && value < lower + 100)
          << "'" << text << "' " << lower;
    }
  }
}

}  // namespace
}  // namespace freqhaven
