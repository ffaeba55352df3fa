#include "door/features/screen_pieces.h"

#include <cmath>

#include "door/terminal/dual_output.h"

namespace freqhaven {

void PrintPieces(DoorContext& ctx, const PictureRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    ctx.session.currentColour = row[i].colour;
    if (i + 1 == row.size()) {
      PrintLine(ctx, row[i].text);
    } else {
      PrintText(ctx, row[i].text);
    }
  }
}

std::string CentredText(std::string_view text) {
  // nearbyint rounds in the default mode: to nearest, halves to even.
  double blanks = std::nearbyint(40.0 - static_cast<double>(text.size()) / 2.0);
  // A text wider than the screen starts at the left edge.
  if (blanks < 0) blanks = 0;
  return std::string(static_cast<size_t>(blanks), ' ') + std::string(text);
}

void MakeColourCurrent(DoorContext& ctx, int colour) {
  ctx.session.currentColour = colour;
  PrintText(ctx, "");
}

}  // namespace freqhaven
