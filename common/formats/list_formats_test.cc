/*
 * Checks the band table at its edges, the conversion to Hz at its limits, one CHIRP row byte for
 * byte, and the lookup of format names.
 */
#include "common/formats/list_formats.h"

#include <gtest/gtest.h>

namespace freqhaven {
namespace {

TEST(ListFormatsTest, TheModeTableHasItsBandEdges) {
  struct Case {
    double mhz;
    std::string chirp, gqrx;
    int sdrpp;
  };
  // An edge belongs to the band above it: 29.999 is AM while 30 is FM, and 107.9 is WFM while 108
  // is AM.
  for (const Case& c : {Case{0.5, "AM", "AM", 2}, Case{29.999, "AM", "AM", 2}, Case{30, "FM", "Narrow FM", 0},
                        Case{87.9, "FM", "Narrow FM", 0}, Case{88, "WFM", "WFM (mono)", 1},
                        Case{107.9, "WFM", "WFM (mono)", 1}, Case{108, "AM", "AM", 2}, Case{136.975, "AM", "AM", 2},
                        Case{137, "FM", "Narrow FM", 0}, Case{851.0125, "FM", "Narrow FM", 0}}) {
    const BandMode& band = ModeOfBand(c.mhz);
    EXPECT_EQ(band.chirp, c.chirp) << c.mhz;
    EXPECT_EQ(band.gqrx, c.gqrx) << c.mhz;
    EXPECT_EQ(band.sdrppMode, c.sdrpp) << c.mhz;
  }
}

TEST(ListFormatsTest, OnlyPositiveFrequenciesUpToATerahertzHaveHz) {
  EXPECT_EQ(ListHz(146.52), 146520000);
  EXPECT_EQ(ListHz(462.5625), 462562500);
  EXPECT_EQ(ListHz(0.000001), 1);
  // 1e7 lies above kMostListMhz, and 0.0000001 is positive but rounds to 0 Hz.
  for (double no : {0.0, -1.0, 1e7, 0.0000001, std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(ListHz(no)) << no;
}

TEST(ListFormatsTest, AChirpRowCutsTheNameAtSixteenCharactersAndQuotesCommas) {
  ListWriter writer(ListFormat::kChirp);
  std::string out;
  // The literal is split after \x82 because a hex escape would otherwise take in the digits 27 as
  // well. That byte becomes é, and the \x01 is dropped.
  EXPECT_TRUE(writer.Entry(out, "119.1", "Tower, runway \x82" "27 \x01left"));
  EXPECT_EQ(out, "1,\"Tower, runway \xC3\xA9" "2\",119.100000,,0.000000,,88.5,88.5,023,NN,AM,5.00,,"
                 "\"Tower, runway \xC3\xA9" "27 left\",,,,\r\n");
  // A refused record must not use up a Location number.
  EXPECT_FALSE(writer.Entry(out, "abc", "no number"));
  EXPECT_EQ(writer.written(), 1);
}

TEST(ListFormatsTest, FormatNamesAreTakenInAnyCase) {
  EXPECT_EQ(ListFormatNamed("CHIRP"), ListFormat::kChirp);
  EXPECT_EQ(ListFormatNamed("SdrPP"), ListFormat::kSdrpp);
  EXPECT_FALSE(ListFormatNamed("csv"));
  EXPECT_STREQ(ListFileName(ListFormat::kGqrx), "bookmarks.csv");
}

}  // namespace
}  // namespace freqhaven
