// Letter case of plain ASCII only: the CP437 letters above 127 and the C
// library's locale play no part.
#pragma once

#include <string>

namespace freqhaven {

inline bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }
inline char UpperAscii(char c) { return IsLowerAscii(c) ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LowerAscii(char c) { return IsUpperAscii(c) ? static_cast<char>(c - 'A' + 'a') : c; }

inline void UpperCaseAscii(std::string& text) {
  for (char& c : text) c = UpperAscii(c);
}

}  // namespace freqhaven
