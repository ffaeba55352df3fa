/*
 * Guards the layout of the title picture: row counts, row lengths and the colours that tell the
 * two scanner drawings apart. Lengths are counted in bytes, which equal screen columns because a
 * CP437 character takes one byte.
 */
#include "common/title_picture.h"

#include <gtest/gtest.h>

namespace freqhaven {
namespace {

std::string RowText(const PictureRow& row) {
  std::string text;
  for (const ColouredPiece& piece : row) text += piece.text;
  return text;
}

TEST(TitlePictureTest, BannerRowsStartWithThreeBlanksAndFitTheScreen) {
  ASSERT_EQ(BannerRows().size(), 5u);
  for (const std::string& row : BannerRows()) {
    EXPECT_EQ(row.substr(0, 3), "   ");
    // Together with the check above, this pins the indent at exactly three blanks.
    EXPECT_NE(row[3], ' ');
    EXPECT_LE(row.size(), 77u);
  }
}

TEST(TitlePictureTest, PictureRowsHaveTheirLengths) {
  for (PictureOwner owner : {PictureOwner::kDoor, PictureOwner::kUtility}) {
    const auto& rows = ScannerPicture(owner);
    ASSERT_EQ(rows.size(), 9u);
    // The first three rows end at the scanner's right edge, column 59. From the fourth on, the
    // right-hand box adds 11 columns, which makes 70.
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(RowText(rows[i]).size(), i < 3 ? 59u : 70u) << "row " << i + 1;
  }
  EXPECT_EQ(TagLine(), "             Where users can swap scanning frequencies with ease...");
}

TEST(TitlePictureTest, DoorAndUtilityDifferOnlyInTheShadedSquares) {
  const auto& door = ScannerPicture(PictureOwner::kDoor);
  const auto& utility = ScannerPicture(PictureOwner::kUtility);
  // `first` is the index of a piece, not a column: in the rows tested here, three pieces come
  // before the coloured squares.
  auto colours = [](const PictureRow& row, size_t first) {
    return std::vector<int>{row[first].colour, row[first + 1].colour, row[first + 2].colour};
  };
  EXPECT_EQ(colours(door[5], 3), (std::vector<int>{9, 10, 6}));
  EXPECT_EQ(colours(utility[5], 3), (std::vector<int>{12, 10, 3}));
  EXPECT_EQ(colours(door[7], 3), (std::vector<int>{6, 10, 9}));
  EXPECT_EQ(colours(utility[7], 3), (std::vector<int>{3, 10, 12}));
  EXPECT_EQ(colours(door[1], 3), (std::vector<int>{2, 11, 17}));
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(RowText(door[i]), RowText(utility[i]));
    if (i == 5 || i == 7) continue;
    // Stops the test before the loop below could index past the end of the shorter row.
    ASSERT_EQ(door[i].size(), utility[i].size());
    for (size_t k = 0; k < door[i].size(); ++k) EXPECT_EQ(door[i][k].colour, utility[i][k].colour);
  }
}

}  // namespace
}  // namespace freqhaven
