#include "door/terminal/caller_keys.h"

#include <algorithm>

namespace freqhaven {
namespace {

constexpr char kEscape = '\x1b';
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

bool InRange(char c, int low, int high) {
  const int u = static_cast<unsigned char>(c);
  return u >= low && u <= high;
}

// Length of the telnet command at the start of `s` (an IAC there), or 0
// for IAC IAC, the data byte 255.
size_t TelnetCommandLength(std::string_view s) {
  if (s.size() < 2) return 1;
  const auto c = static_cast<unsigned char>(s[1]);
  if (c == kIac) return 0;
  if (c >= kWill && c <= kDont) return std::min<size_t>(3, s.size());
  if (c == kSb) {
    for (size_t j = 2; j + 1 < s.size(); ++j)
      if (static_cast<unsigned char>(s[j]) == kIac && static_cast<unsigned char>(s[j + 1]) == kSe) return j + 2;
    return s.size();
  }
  return 2;
}

// Length of a terminal's reply at the start of `s` (an Escape there), or 0
// when what starts there is a key.
size_t ReplyLength(std::string_view s) {
  if (s.size() < 2) return 0;
  const char kind = s[1];
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    // A string reply: ends at BEL or at ESC backslash.
    for (size_t j = 2; j < s.size(); ++j) {
      if (s[j] == '\a') return j + 1;
      if (s[j] == kEscape && j + 1 < s.size() && s[j + 1] == '\\') return j + 2;
    }
    return s.size();
  }
  if (kind != '[') return 0;
  size_t j = 2;
  const bool privateReply = j < s.size() && (s[j] == '?' || s[j] == '>' || s[j] == '=');
  while (j < s.size() && InRange(s[j], 0x20, 0x3f)) ++j;
  if (j >= s.size()) return 0;
  const char final = s[j];
  // Cursor position, status, device attributes, window reports.
  if (privateReply || final == 'R' || final == 'n' || final == 'c' || final == 't' || final == 'y') return j + 1;
  return 0;
}

}  // namespace

std::vector<bool> TypedKeyStarts(std::string_view bytes) {
  std::vector<bool> starts(bytes.size(), false);
  for (size_t i = 0; i < bytes.size();) {
    const std::string_view rest = bytes.substr(i);
    const auto c = static_cast<unsigned char>(rest[0]);
    size_t unasked = 0;
    if (c == kIac) unasked = TelnetCommandLength(rest);
    if (c == static_cast<unsigned char>(kEscape)) unasked = ReplyLength(rest);
    if (unasked > 0) {
      i += unasked;
      continue;
    }
    starts[i] = true;
    i += c == kIac ? 2 : 1;  // IAC IAC: one typed 255
  }
  return starts;
}

std::string TypedBytes(std::string_view bytes) {
  const std::vector<bool> starts = TypedKeyStarts(bytes);
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (starts[i]) out += bytes[i];
  return out;
}

size_t CallerKeyLength(std::string_view bytes) {
  if (bytes.size() < 2 || bytes[0] != kEscape) return 1;
  if (bytes[1] == 'O') return bytes.size() > 2 && InRange(bytes[2], 0x40, 0x7e) ? 3 : 2;
  if (bytes[1] != '[') return 1;  // a lone Escape; what follows is a key of its own
  size_t i = 2;
  while (i < bytes.size() && InRange(bytes[i], 0x30, 0x3f)) ++i;  // parameters
  while (i < bytes.size() && InRange(bytes[i], 0x20, 0x2f)) ++i;  // intermediates
  if (i < bytes.size() && InRange(bytes[i], 0x40, 0x7e)) ++i;     // the final byte
  return i;
}

}  // namespace freqhaven
