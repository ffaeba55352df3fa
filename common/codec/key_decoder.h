// Raw bytes from a terminal decoded into keys, one decoder for both sides,
// holding a sequence cut by the end of a read until its rest comes. Pure
// logic: the caller says what time it is.
//  - The sysop's keyboard: the sequences terminals send become PC key
//    units (below; platform/local_keyboard.h); a lone Escape is the Escape key once no
//    more came within kEscapeWaitMs.
//  - The caller's line (below it the line's codec has taken telnet out):
//    a lone Escape is never a key, so Escape and "[" or "O" begin a
//    sequence however long the pause between them; a sequence ends at its
//    final byte, at kMostSequenceBytes or at an Enter. A cursor or
//    function key is one key; what the terminal sends by itself (a cursor
//    position, device attributes, a string reply) is none.
// On both sides DEL and BS are the one erase key (8).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freqhaven::platform {

// The PC key units of the sysop's keys: character 0 and the scan code.
inline const std::string kKeyF7 = std::string("\0\x41", 2);
inline const std::string kKeyF8 = std::string("\0\x42", 2);
inline const std::string kKeyF9 = std::string("\0\x43", 2);
inline const std::string kKeyF10 = std::string("\0\x44", 2);

inline constexpr int kEscapeWaitMs = 50;
inline constexpr size_t kMostSequenceBytes = 32;

enum class KeySide { kSysop, kCaller };

struct Key {
  unsigned char byte = 0;  // the character; 0 for a function or cursor key
  unsigned char scan = 0;  // that key's PC scan code (kUnknownScan: one without)
  // False for a byte of a telnet command on a raw line: it still goes to
  // the line as it always did, but nobody typed it.
  bool typed = true;
  static constexpr unsigned char kUnknownScan = 0xff;
  bool function() const { return scan != 0; }
  // The PC key unit: one character, or character 0 and the scan code.
  std::string Unit() const {
    return scan ? std::string{'\0', static_cast<char>(scan)} : std::string(1, static_cast<char>(byte));
  }
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeySide side = KeySide::kSysop) : side_(side) {}
  // Adds raw bytes received at `nowMs`.
  void Feed(std::string_view bytes, long long nowMs);
  // Decides what is decidable at `nowMs`, appending the keys to `out`.
  void Decode(long long nowMs, std::vector<Key>& out);
  // Milliseconds until a pending sequence is decided at `nowMs`, or -1
  // (always -1 for the caller: the rest of a sequence is waited for).
  int PendingMs(long long nowMs) const;
  // Bytes held for the rest of a sequence.
  size_t held() const { return raw_.size(); }
  // The column of the first cursor-position report decoded since the last
  // call (it is no key), or 0 when none came.
  int TakeReportedColumn() {
    const int column = reportedColumn_;
    reportedColumn_ = 0;
    return column;
  }

 private:
  void DecodeSysop(long long nowMs, std::vector<Key>& out);
  void DecodeCaller(std::vector<Key>& out);
  KeySide side_;
  std::string raw_;
  long long escapeSinceMs_ = 0;
  int reportedColumn_ = 0;
};

// The column of the cursor-position report (ESC [ row ; column R) that
// `bytes` begin with, or 0 when they begin with none.
int CursorReportColumn(std::string_view bytes);

}  // namespace freqhaven::platform
