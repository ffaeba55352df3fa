// The telnet protocol of a caller's line that is a telnet socket, as pure
// logic over byte strings (no descriptors), so the door and the protocol
// driver's relay share it. The codec speaks as the server: it offers to
// echo, suppress go-ahead and send binary, asks the client for the same and
// for its window size, answers the client's requests by the Q method
// (RFC 1143: no negotiation loops), takes every command and subnegotiation
// out of the input and doubles byte 255 on output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace freqhaven::platform {

namespace telnet {
inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
inline constexpr unsigned char kSb = 250, kSe = 240;
inline constexpr unsigned char kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                               kWindowSize = 31;
}  // namespace telnet

class TelnetCodec {
 public:
  // A codec for a new connection: nothing agreed yet; send Offer() first.
  TelnetCodec() = default;
  // A codec taking over a session whose opening negotiation already
  // happened elsewhere (the relay while the protocol driver runs): what
  // Offer() asks for counts as agreed, and nothing is offered again.
  static TelnetCodec Negotiated();

  // The codec's whole state as a short line of text (the options each way,
  // a command, subnegotiation or CR half-read, the window size), so a
  // program taking over the line continues exactly where this one stops.
  std::string State() const;
  // The codec a State() text describes; none for text that is not one
  // (too long, a field out of range, anything left over).
  static std::optional<TelnetCodec> FromState(std::string_view text);
  // Longer text is never a state.
  static constexpr size_t kStateLimit = 4096;

  // For a file transfer: data bytes pass exactly as the client meant them.
  // Where the client sends binary nothing follows a CR away; where it does
  // not, CR NUL is a CR and CR LF stays CR LF. (For keys, CR LF and CR NUL
  // are one Enter.) A CR the door had already taken still drops its partner.
  void ForTransfer() { transfer_ = true; }

  // The server's opening offer; each option it names waits for its answer.
  std::string Offer();

  // Bytes from the client: the caller's data bytes are appended to `data`
  // (IAC IAC as 255, CR LF and CR NUL as one CR), the answers the client's
  // requests need to `replies` (to be sent at once). Commands and
  // subnegotiations split across calls are held until they are whole.
  void Decode(std::string_view wire, std::string& data, std::string& replies);

  // Bytes for the client: 255 doubled; while the door's binary option is
  // not agreed, a CR not followed by LF in `data` goes as CR NUL.
  void Encode(std::string_view data, std::string& wire) const;

  // Whether the server's option (WILL) or the client's option (DO) is on.
  bool LocalEnabled(unsigned char option) const { return local_[option].state == kYes; }
  bool RemoteEnabled(unsigned char option) const { return remote_[option].state == kYes; }
  // The client's window size from its last report; 0 when none came.
  int windowColumns() const { return windowColumns_; }
  int windowRows() const { return windowRows_; }

 private:
  enum OptionState : uint8_t { kNo, kYes, kWantNo, kWantYes };
  struct Option {
    OptionState state = kNo;
    bool opposite = false;  // RFC 1143's queue bit
  };
  enum Parse : uint8_t { kData, kAfterIac, kAfterVerb, kAfterSb, kInSb, kInSbAfterIac };

  // Asks for option `option` of our side (WILL) or the client's (DO).
  void Ask(bool local, unsigned char option, std::string& out);
  void Received(unsigned char verb, unsigned char option, std::string& replies);
  void Subnegotiation();

  std::array<Option, 256> local_{}, remote_{};
  Parse parse_ = kData;
  unsigned char verb_ = 0;
  unsigned char sbOption_ = 0;
  std::string sb_;
  bool afterCr_ = false;      // a CR was taken as Enter: its LF or NUL goes
  bool afterDataCr_ = false;  // a transfer's CR in NVT: a NUL after it goes
  bool transfer_ = false;
  int windowColumns_ = 0, windowRows_ = 0;
};

}  // namespace freqhaven::platform
