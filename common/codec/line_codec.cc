/*
 * Output is translated to the caller's character set first and framed for telnet last; input is
 * undone in the reverse order. Both directions use scratch_ between stages, so a view into it
 * holds only within one call.
 */
#include "common/codec/line_codec.h"

namespace freqhaven::platform {

LineCodec::LineCodec(CallerCharset charset, bool telnet, bool rlogin) : utf8_(charset == CallerCharset::kUtf8) {
  if (telnet) telnet_.emplace();
  if (rlogin) rlogin_.emplace();
}

void LineCodec::UseCharset(CallerCharset charset) {
  utf8_ = charset == CallerCharset::kUtf8;
  // A sequence or character half done under the old setting is forgotten, so the next byte starts
  // afresh.
  encoder_ = Utf8CallerEncoder();
  decoder_ = Utf8CallerDecoder();
}

std::string LineCodec::Start() { return telnet_ ? telnet_->Offer() : std::string(); }

void LineCodec::Outgoing(std::string_view door, std::string& wire) {
  if (!utf8_ && !telnet_) {
    wire.append(door);
    return;
  }
  std::string_view text = door;
  // This must come before telnet: run after it, the encoder would turn telnet's own command bytes,
  // 128 and up, into glyphs.
  if (utf8_) {
    scratch_.clear();
    encoder_.Encode(door, scratch_);
    text = scratch_;
  }
  if (telnet_) telnet_->Encode(text, wire);
  else wire.append(text);
}

void LineCodec::Incoming(std::string_view wire, std::string& door, std::string& replies) {
  if (!utf8_ && !telnet_ && !rlogin_) {
    door.append(wire);
    return;
  }
  std::string_view keys = wire;
  if (rlogin_) {
    scratch_.clear();
    rlogin_->Filter(wire, scratch_);
    if (!utf8_) {
      door.append(scratch_);
      return;
    }
    keys = scratch_;
  }
  if (telnet_) {
    scratch_.clear();
    telnet_->Decode(wire, scratch_, replies);
    keys = scratch_;
  }
  if (utf8_) decoder_.Decode(keys, door);
  else door.append(keys);
}

}  // namespace freqhaven::platform
