#include "common/codec/caller_charset.h"

#include "common/ascii_case.h"
#include "common/cp437.h"

namespace freqhaven::platform {

bool ParseCallerCharset(std::string_view value, CallerCharset& charset) {
  std::string v;
  for (char c : value) v += LowerAscii(c);
  // "auto": code page 437 until the door has asked the caller's terminal.
  if (v.empty() || v == "cp437" || v == "auto") charset = CallerCharset::kCp437;
  else if (v == "utf8" || v == "utf-8") charset = CallerCharset::kUtf8;
  else return false;
  return true;
}

void Utf8CallerEncoder::Encode(std::string_view cp437, std::string& out) {
  out.reserve(out.size() + cp437.size());
  for (char ch : cp437) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (state_ == kAfterEsc) {
      state_ = c == '[' ? kInSequence : kText;
      out += ch;
      continue;
    }
    if (state_ == kInSequence) {
      // Parameters and intermediates 0x20..0x3F, then the final byte.
      if (c >= 0x20 && c <= 0x7E) {
        if (c >= 0x40) state_ = kText;
        out += ch;
        continue;
      }
      state_ = kText;  // not part of a sequence: a broken one ends here
    }
    if (c == 0x1B) state_ = kAfterEsc;
    if (c < 0x80) out += ch;
    else out += Utf8OfCp437(c);
  }
}

void Utf8CallerDecoder::Decode(std::string_view utf8, std::string& cp437) {
  for (char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (missing_ > 0 && (c & 0xC0) == 0x80) {
      codePoint_ = codePoint_ << 6 | (c & 0x3F);
      if (--missing_ > 0) continue;
      const bool valid = codePoint_ >= minimum_ && codePoint_ <= 0x10FFFF &&
                         !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
      // A glyph of a control byte (☺ is 1, ⌂ is 127) is not typed as that
      // control: only the glyphs of 128..255 count.
      const int byte = valid ? Cp437OfCodePoint(codePoint_) : -1;
      if (byte >= 0x80) cp437 += static_cast<char>(byte);
      continue;
    }
    missing_ = 0;  // a character cut short is dropped; this byte starts anew
    if (c < 0x80) {
      cp437 += ch;
    } else if (c >= 0xC2 && c <= 0xDF) {
      codePoint_ = c & 0x1F, minimum_ = 0x80, missing_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      codePoint_ = c & 0x0F, minimum_ = 0x800, missing_ = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      codePoint_ = c & 0x07, minimum_ = 0x10000, missing_ = 3;
    }
    // Other bytes (a stray continuation, C0, C1, F5..FF) are dropped.
  }
}

}  // namespace freqhaven::platform
