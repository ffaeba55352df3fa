// What the caller's line does to the bytes between the door and the wire:
// the caller's character set, then telnet on a telnet socket (or, from an
// rlogin client, its window messages taken out). With none, bytes pass
// exactly as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/codec/caller_charset.h"
#include "common/codec/rlogin_handshake.h"
#include "common/codec/telnet_protocol.h"

namespace freqhaven::platform {

class LineCodec {
 public:
  LineCodec() = default;
  LineCodec(CallerCharset charset, bool telnet, bool rlogin = false);

  // The bytes to send when the line opens (the telnet offer), or none.
  std::string Start();
  // Door bytes (code page 437 and ANSI sequences) appended to `wire`.
  void Outgoing(std::string_view door, std::string& wire);
  // Wire bytes: the caller's keys are appended to `door`, the telnet
  // answers that must go out at once to `replies`.
  void Incoming(std::string_view wire, std::string& door, std::string& replies);

  // The caller's character set found after the line opened; the telnet
  // and rlogin state stay.
  void UseCharset(CallerCharset charset);

  bool telnet() const { return telnet_.has_value(); }
  const TelnetCodec* telnetCodec() const { return telnet_ ? &*telnet_ : nullptr; }

 private:
  bool utf8_ = false;
  Utf8CallerEncoder encoder_;
  Utf8CallerDecoder decoder_;
  std::optional<TelnetCodec> telnet_;
  std::optional<RloginWindowFilter> rlogin_;
  std::string scratch_;
};

}  // namespace freqhaven::platform
