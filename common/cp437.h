// Code page 437: the character set of every screen and data file. Screen
// texts are written in the source as readable UTF-8 and turned into CP437
// bytes once; the sysop's terminal gets CP437 back as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace freqhaven {

// The UTF-8 form of CP437 byte `byte`, control-code glyphs included
// (1 is "☺", 27 is "←"); byte 0 is shown as a blank.
std::string_view Utf8OfCp437(unsigned char byte);

// The CP437 bytes of a UTF-8 text. Throws std::invalid_argument for a
// character that CP437 cannot show: screen texts are fixed, so that is a
// fault in the source, found by the tests.
std::string Cp437(std::string_view utf8);

// The CP437 byte whose glyph is Unicode character `codePoint`, or -1 when
// CP437 has none. ASCII maps to itself.
int Cp437OfCodePoint(char32_t codePoint);

// The UTF-8 form of a CP437 text.
std::string Utf8FromCp437(std::string_view cp437);

}  // namespace freqhaven
