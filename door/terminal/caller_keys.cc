#include "door/terminal/caller_keys.h"

namespace freqhaven {
namespace {

constexpr char kEscape = '\x1b';

bool InRange(char c, int low, int high) {
  const int u = static_cast<unsigned char>(c);
  return u >= low && u <= high;
}

}  // namespace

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
