/*
 * Draws the banner, the picture and the tag line in that order, setting each colour before its
 * text.
 */
#include "maint/utility_title.h"

#include "common/title_picture.h"

namespace freqhaven {

void DrawUtilityTitle(ConsoleWriter& console) {
  console.SetColour(kBannerColour);
  for (const std::string& row : BannerRows()) console.Line(row);
  console.Line();
  console.Line();
  for (const PictureRow& row : ScannerPicture(PictureOwner::kUtility)) {
    for (const ColouredPiece& piece : row) {
      console.SetColour(piece.colour);
      console.Text(piece.text);
    }
    // The pieces of a row share one line, which ends after the last.
    console.Line();
  }
  console.SetColour(kTagLineColour);
  console.Line(TagLine());
  console.Line();
  console.Line();
  console.Line();
}

}  // namespace freqhaven
