#include <gtest/gtest.h>

#include "door/startup/command_line.h"
#include "door/startup/startup.h"

namespace freqhaven {
namespace {

TEST(CommandLineTest, TailIsJoinedUpperCasedWithoutLeadingBlanks) {
  EXPECT_EQ(CommandLineTail({}), "");
  EXPECT_EQ(CommandLineTail({"  3", "/c=38400"}), "3 /C=38400");
  EXPECT_EQ(CommandLineTail({"", "", "x"}), "X");
}

TEST(CommandLineTest, NodeAndLockedSpeed) {
  struct Case {
    const char* tail;
    int nodeGiven;
    double nodeRecord;
    const char* nodeText;
    double lockedSpeed;
  } cases[] = {
      {"", kFalse, 2, " 1", 0},
      {"0", kFalse, 2, " 1", 0},
      {"1", kTrue, 2, " 1", 0},
      {"3 /C", kTrue, 4, " 3", 19200},
      {"2 /C=38400", kTrue, 3, " 2", 38400},
      {"/C=115200", kFalse, 2, " 1", 11520},
      {"1 /C=", kTrue, 2, " 1", 19200},
      {"/C=ABC", kFalse, 2, " 1", 0},
      {"-5", kFalse, 2, " 1", 0},
      {"X /C=2400 /C=9600", kFalse, 2, " 1", 2400},
  };
  for (const Case& c : cases) {
    DoorSession s;
    ReadCommandLine(s, c.tail);
    EXPECT_EQ(s.nodeGiven, c.nodeGiven) << c.tail;
    EXPECT_EQ(s.nodeRecord, c.nodeRecord) << c.tail;
    EXPECT_EQ(s.nodeText, c.nodeText) << c.tail;
    EXPECT_EQ(s.lockedSpeed, c.lockedSpeed) << c.tail;
  }
}

TEST(CapitaliseWordsTest, LettersAfterALetterAreSmall) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SMITH", "Smith"},     {"mary ann", "Mary Ann"}, {"JOHN-PAUL", "John-Paul"},
      {"o'neil", "O'Neil"},   {"mcdonald", "Mcdonald"}, {"", ""},
      {"3RD x", "3Rd X"},     {"\x82" "ABC", "\x82" "Abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    CapitaliseWords(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace freqhaven
