// The two number helpers that every part of the system uses: the number at
// the start of a text, and the decimal text of a number.
#pragma once

#include <string>
#include <string_view>

namespace freqhaven {

// The number at the start of `text`. Blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits with an optional decimal
// point and an optional exponent (E or D). "&H" starts a base-16 whole
// number, "&O" or "&" a base-8 one. A text without a number gives 0; a number
// too large for a double gives an infinity.
double NumericValue(std::string_view text);

// The decimal text of `value`: a leading blank for values not below 0, a
// minus sign otherwise; whole numbers without a point (" 19200"), others in
// their shortest form without a zero before the point (" .5").
std::string NumberText(double value);

}  // namespace freqhaven
