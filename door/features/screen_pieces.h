// Rows of a screen made of coloured pieces: each piece printed in its
// colour with PrintText, the last one of the row with PrintLine.
#pragma once

#include <string>
#include <string_view>

#include "common/title_picture.h"
#include "door/door_context.h"

namespace freqhaven {

void PrintPieces(DoorContext& ctx, const PictureRow& row);

// The colour takes effect on both sides at once (an empty PrintText), so
// that what the caller types next is echoed in it.
// `text` preceded by 40 minus half its length blanks, rounded to the
// nearest whole number with an exact half going to the even neighbour.
std::string CentredText(std::string_view text);

void MakeColourCurrent(DoorContext& ctx, int colour);

}  // namespace freqhaven
