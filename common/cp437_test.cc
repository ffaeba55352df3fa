#include "common/cp437.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace freqhaven {
namespace {

TEST(Cp437Test, EveryByteRoundTripsThroughUtf8) {
  // Byte 0 is shown as a blank and so comes back as one.
  for (int b = 1; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp437(Utf8FromCp437(byte)), byte) << b;
  }
  EXPECT_EQ(Utf8FromCp437(std::string(1, '\0')), " ");
}

TEST(Cp437Test, ScreenCharactersMapToTheirCodes) {
  EXPECT_EQ(Cp437("╔═╗║░▒█▄▀■∙"), "\xC9\xCD\xBB\xBA\xB0\xB1\xDB\xDC\xDF\xFE\xF9");
  EXPECT_EQ(Utf8OfCp437(1), "☺");
  EXPECT_EQ(Utf8OfCp437(27), "←");
  EXPECT_EQ(Cp437("Plain text 123"), "Plain text 123");
  EXPECT_THROW(Cp437("€"), std::invalid_argument);
  EXPECT_THROW(Cp437("\xE2\x95"), std::invalid_argument);
}

}  // namespace
}  // namespace freqhaven
