#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "common/database/frequency_file.h"
#include "common/numeric.h"

namespace freqhaven {
namespace {

// The quick path for plain texts must give NumericValue's double, bit for bit.
void ExpectSameValue(const std::string& text) {
  EXPECT_EQ(std::bit_cast<uint64_t>(FrequencyValue(text)), std::bit_cast<uint64_t>(NumericValue(text)))
      << '"' << text << '"';
}

TEST(FrequencyValueTest, EqualsNumericValueBitForBit) {
  for (const char* text :
       {"146.52", "146.520", "-5", "-0", "0", "-", ".", "-.", ".5", "5.", "00000", "0.1", "0.3",
        "162.55", "9007199254740992", "9007199254740993", "9007199254740993.5",
        "1234567890123456789", "12345678901234567890", "0.0000000000000000000001",
        "0.00000000000000000000001", "1.7976931348623157", "4.9406564584124654",
        "123456789012345678.9", "146.52 MHz", "1E2", "&H64", " 146.52", "146.52 ", "1..2",
        "--1", "+1", "", "UNKNOWN"})
    ExpectSameValue(text);

  // Random plain texts of every length around the quick path's limits.
  std::mt19937_64 random(3);
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    size_t digits = 1 + random() % 24;
    size_t point = random() % (digits + 2);
    for (size_t d = 0; d < digits; ++d) {
      if (d == point) text.push_back('.');
      text.push_back(static_cast<char>('0' + random() % 10));
    }
    ExpectSameValue(text);
  }
}

}  // namespace
}  // namespace freqhaven
