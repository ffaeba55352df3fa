/*
 * Converts between CP437 bytes and UTF-8 from one glyph table indexed by byte value. Going to
 * UTF-8 is a plain lookup in that table; going back uses a hash map from code point to byte, which
 * is derived from the same table on first use, so the two directions cannot drift apart.
 */
#include "common/cp437.h"

#include <stdexcept>
#include <unordered_map>

namespace freqhaven {
namespace {

// The position of an entry is its byte value, so entries must never be reordered or dropped.
// ReverseTable decodes glyphs of one to three UTF-8 bytes only.
constexpr const char* kGlyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",
    "°", "∙", "·", "√", "ⁿ", "²", "■", " ",};

// Built once, on the first call, and deliberately never freed, so the reference stays valid even
// while other static objects are being destroyed. Control codes get two keys: both U+000D and "♪"
// give byte 13.
const std::unordered_map<char32_t, unsigned char>& ReverseTable() {
  static const auto* table = [] {
    auto* map = new std::unordered_map<char32_t, unsigned char>;
    // Counting down lets the lowest byte win when a glyph occurs twice.
    for (int b = 255; b >= 0; --b) {
      std::string_view g = kGlyphs[b];
      char32_t cp = 0;
      // "é" is C3 A9: (0x03 << 6) | 0x29 = 0xE9, stored with byte 130.
      unsigned char lead = g[0];
      if (lead < 0x80) cp = lead;
      else if (lead < 0xE0) cp = ((lead & 0x1F) << 6) | (g[1] & 0x3F);
      else cp = ((lead & 0x0F) << 12) | ((g[1] & 0x3F) << 6) | (g[2] & 0x3F);
      (*map)[cp] = static_cast<unsigned char>(b);
    }
    // Plain ASCII always maps to itself (byte 0's glyph is a blank too).
    for (int b = 0; b < 128; ++b) (*map)[b] = static_cast<unsigned char>(b);
    return map;
  }();
  return *table;
}

}  // namespace

std::string_view Utf8OfCp437(unsigned char byte) { return kGlyphs[byte]; }

std::string Cp437(std::string_view utf8) {
  const auto& table = ReverseTable();
  std::string out;
  // Each character yields one byte, so the output never outgrows the input.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = utf8[i];
    char32_t cp;
    size_t len;
    if (lead < 0x80) { cp = lead; len = 1; }
    else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; len = 2; }
    else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; len = 3; }
    else throw std::invalid_argument("not a CP437 character in screen text");
    // Must precede the loop below, which reads up to utf8[i + len - 1]: E2 95 alone has len 3 but
    // size 2, and throws.
    if (i + len > utf8.size()) throw std::invalid_argument("truncated UTF-8 in screen text");
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    auto it = table.find(cp);
    if (it == table.end()) throw std::invalid_argument("not a CP437 character in screen text");
    out.push_back(static_cast<char>(it->second));
    i += len;
  }
  return out;
}

int Cp437OfCodePoint(char32_t codePoint) {
  const auto& table = ReverseTable();
  auto it = table.find(codePoint);
  // The stored byte is unsigned, so a match is 0 to 255 and cannot be mistaken for -1.
  return it == table.end() ? -1 : it->second;
}

std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  // Taking each char as unsigned keeps bytes above 127 from becoming negative indexes.
  for (unsigned char c : cp437) out += kGlyphs[c];
  return out;
}

}  // namespace freqhaven
