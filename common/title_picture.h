// The title picture that the door's title screen and havensort both draw:
// the FREQHAVEN banner, the drawing of a radio scanner and the tag line.
// Texts are CP437 bytes.
#pragma once

#include <string>
#include <vector>

namespace freqhaven {

// One piece of a picture row: printed in `colour` (a colour number 0..31).
struct ColouredPiece {
  int colour;
  std::string text;
};
using PictureRow = std::vector<ColouredPiece>;

inline constexpr int kBannerColour = 12;
inline constexpr int kTagLineColour = 2;

// The five banner rows, each beginning with three blanks, at most 77 long.
const std::vector<std::string>& BannerRows();

// The nine rows of the scanner drawing. The door and havensort differ only
// in the colours of the shaded squares of rows 6 and 8.
enum class PictureOwner { kDoor, kUtility };
const std::vector<PictureRow>& ScannerPicture(PictureOwner owner);

// "             Where users can swap scanning frequencies with ease..."
const std::string& TagLine();

}  // namespace freqhaven
