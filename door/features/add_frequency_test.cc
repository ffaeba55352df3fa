/*
 * Drives the add-a-frequency dialogue with scripted keys and checks what it leaves behind: the
 * database file, the session's record count and the text sent to the caller. The dialogue cases
 * share one helper that builds a fresh scratch directory and fake door, types the fields and hands
 * back those three results; the append case sets up its own, since it needs a record in the file
 * beforehand. The character filter is also checked directly, without a door.
 */
#include "door/features/add_frequency.h"

#include <gtest/gtest.h>

#include "door/features/features_test_support.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::ScratchDir;

struct Added {
  std::string file;  // the database afterwards ("" when never written)
  int64_t count;
  std::string sent;
};

// Types each unit as it arrives on the caller's line, then Enter.
Added Add(const std::vector<std::string>& frequencyUnits, const std::vector<std::string>& descriptionUnits,
          bool askDescription = true) {
  // Must come before the door is used: the database is written and read by relative name, inside
  // this directory.
  ScratchDir dir;
  FakeDoor door;
  testing::PlainCaller(door);
  door.ctx.session.recordCount = 5;
  for (const std::string& u : frequencyUnits) door.Type(u);
  door.Type("\r");
  if (askDescription) {
    for (const std::string& u : descriptionUnits) door.Type(u);
    door.Type("\r");
  }
  AddFrequency(door.ctx);
  // Keys left over would mean that the door asked for fewer fields than were typed.
  EXPECT_TRUE(door.waiter.script.empty());
  return {ScratchDir::Read("FREQHAVEN.DAT"), door.ctx.session.recordCount, door.line.All()};
}

TEST(AddFrequencyTest, AcceptsValuesFromZeroToTheLimitAndStoresTheTextAsTyped) {
  struct Case {
    std::string typed;
    bool accepted;
  };
  // The limit is 999.9998779296875, so 999.99987 just passes and 999.9999 does not. "1E3" is
  // refused because it is read as 1000, not as 1 followed by text.
  for (const Case& c : std::vector<Case>{{"0", true},
                                         {"0.5", true},
                                         {"146.52", true},
                                         {"999.9998", true},
                                         {"999.99987", true},
                                         {"999.9999", false},
                                         {"1000", false},
                                         {"-1", false},
                                         {"-0.0001", false},
                                         {"1E3", false},
                                         {"146.52 mhz", true},
                                         {"UNKNOWN", true},
                                         {" 146.520", true}}) {
    // The description is typed for refused values too, because the range is checked only after
    // both prompts.
    const Added a = Add({c.typed}, {"fire dept"});
    if (c.accepted) {
      std::string upper = c.typed;
      // The cast keeps toupper defined for characters that are negative as plain char.
      for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(a.file, "\"" + upper + "\",\"FIRE DEPT\"\r\n") << c.typed;
      EXPECT_EQ(a.count, 6) << c.typed;
    } else {
      EXPECT_EQ(a.file, "") << c.typed;
      EXPECT_EQ(a.count, 5) << c.typed;
    }
  }
}

TEST(AddFrequencyTest, PromptsAndNothingElse) {
  const Added a = Add({"146.52"}, {"CALLING"});
  EXPECT_EQ(a.sent, testing::kClear + "  Frequency: 146.52\r\nDescription: CALLING\r\n");
}

TEST(AddFrequencyTest, AnEmptyFieldStoresNothing) {
  const Added noFrequency = Add({}, {}, false);
  // No line end follows the prompt: the empty answer returns before it is printed.
  EXPECT_EQ(noFrequency.sent, testing::kClear + "  Frequency: ");
  EXPECT_EQ(noFrequency.file, "");
  const Added noDescription = Add({"146.52"}, {});
  EXPECT_EQ(noDescription.file, "");
  EXPECT_EQ(noDescription.count, 5);
}

TEST(AddFrequencyTest, NoQuoteOrControlCharacterReachesTheFile) {
  // Keys that arrive together are taken one at a time: control keys and an
  // escape sequence never reach the file, a quote becomes an apostrophe,
  // the delete character erases.
  const Added a = Add({"146.52\n\x1b[2J", "\"A\""}, {"BOB\"S \x01\x1a\tCB", "X\x7f"});
  // The "[2J" is gone as well, which is the line input's work: CleanField alone would drop only
  // the escape byte.
  EXPECT_EQ(a.file, "\"146.52'A'\",\"BOB'S CB\"\r\n");
  EXPECT_EQ(a.count, 6);
  // A blank before control characters is what is left of the field.
  const Added blank = Add({"146.52"}, {" \x1b"});
  EXPECT_EQ(blank.file, "\"146.52\",\" \"\r\n");
}

TEST(CleanFieldTest, Table) {
  EXPECT_EQ(CleanField(""), "");
  EXPECT_EQ(CleanField("\r\n\x1b"), "");
  EXPECT_EQ(CleanField("\"\""), "''");
  // The explicit length carries the zero byte into the string; without it the text would end at
  // "A".
  EXPECT_EQ(CleanField(std::string("A\0B", 3)), "AB");
  // Bytes from 128 up stay because the filter compares them unsigned; as signed characters they
  // would count as below 32.
  EXPECT_EQ(CleanField("\x80\xff\x7f"), "\x80\xff\x7f");
}

TEST(AddFrequencyTest, AppendsAfterTheRecordsAlreadyThere) {
  ScratchDir dir;
  ScratchDir::Write("freqhaven.dat", "\"46.52\",\"OLD\"\r\n");
  FakeDoor door;
  testing::PlainCaller(door);
  // Set by hand to match the file: AddFrequency raises the count by one and never recounts.
  door.ctx.session.recordCount = 1;
  door.Enter("154.28").Enter("FIRE");
  AddFrequency(door.ctx);
  EXPECT_EQ(ScratchDir::Read("freqhaven.dat"), "\"46.52\",\"OLD\"\r\n\"154.28\",\"FIRE\"\r\n");
  EXPECT_EQ(door.ctx.session.recordCount, 2);
}

}  // namespace
}  // namespace freqhaven
