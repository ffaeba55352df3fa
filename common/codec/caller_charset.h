// The caller's character set. The door's screens and database are code
// page 437; a caller whose terminal speaks UTF-8 gets each text character
// as its UTF-8 glyph (the table of the sysop's screen) and types UTF-8,
// which is turned back into code page 437. Pure logic over byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace freqhaven::platform {

enum class CallerCharset { kCp437, kUtf8 };

// The character set a setting's value names ("cp437", "utf8"; without
// regard to case, "utf-8" too; empty is cp437, and so is "auto" until the
// door has found the caller's). False for any other value.
bool ParseCallerCharset(std::string_view value, CallerCharset& charset);

// Door output to UTF-8: bytes 128..255 become their glyphs; ASCII, the
// control codes the door uses as controls (CR, LF, BS, BEL, ESC ...) and
// every ANSI sequence (ESC [ parameters final byte) go as they are. A
// sequence split across calls is still passed whole.
class Utf8CallerEncoder {
 public:
  void Encode(std::string_view cp437, std::string& out);

 private:
  enum State : uint8_t { kText, kAfterEsc, kInSequence };
  State state_ = kText;
};

// Typed UTF-8 to code page 437: ASCII as it is, a character whose glyph is
// one of bytes 128..255 as that byte, anything else (other characters,
// malformed UTF-8) dropped. A character split across calls is held until
// it is whole.
class Utf8CallerDecoder {
 public:
  void Decode(std::string_view utf8, std::string& cp437);

 private:
  char32_t codePoint_ = 0;
  char32_t minimum_ = 0;  // below this the character was written too long
  int missing_ = 0;       // continuation bytes still to come
};

}  // namespace freqhaven::platform
