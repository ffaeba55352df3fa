#include "common/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace freqhaven {
namespace {

TEST(AsciiCaseTest, OnlyPlainAsciiLettersChange) {
  // CP437's letters (0x81 u-umlaut, 0x8E A-umlaut) and the bytes next to
  // the letter ranges stay as they are.
  std::string text = "az AZ @[`{ 09 \x81\x8E\xE1\xFF";
  UpperCaseAscii(text);
  EXPECT_EQ(text, "AZ AZ @[`{ 09 \x81\x8E\xE1\xFF");
  EXPECT_EQ(LowerAscii('Q'), 'q');
  EXPECT_EQ(LowerAscii('\x8E'), '\x8E');
}

}  // namespace
}  // namespace freqhaven
