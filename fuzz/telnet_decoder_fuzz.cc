// The telnet codec on any bytes from a client, cut into reads at places the
// input chooses: the door reads the same keys and sends the same answers
// however the bytes were cut, every answer is a whole three-byte command,
// and what the door encodes decodes back to what it sent.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/codec/telnet_protocol.h"

using freqhaven::platform::TelnetCodec;

namespace {

void CheckAnswers(const std::string& replies) {
  if (replies.size() % 3) abort();
  for (size_t i = 0; i < replies.size(); i += 3) {
    const unsigned char iac = replies[i], verb = replies[i + 1];
    if (iac != 255 || verb < 251 || verb > 254) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool offered = data[0] & 1;
  const unsigned cut = data[0] >> 1;  // read length - 1 of the cut copy
  const std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetCodec whole, pieces;
  std::string offer = offered ? whole.Offer() : "";
  if (offered) pieces.Offer();
  std::string wholeData, wholeReplies, pieceData, pieceReplies;
  whole.Decode(wire, wholeData, wholeReplies);
  for (size_t i = 0; i < wire.size(); i += cut + 1)
    pieces.Decode(wire.substr(i, cut + 1), pieceData, pieceReplies);
  if (wholeData != pieceData || wholeReplies != pieceReplies) abort();
  CheckAnswers(wholeReplies);
  if (whole.windowColumns() != pieces.windowColumns() || whole.windowRows() != pieces.windowRows()) abort();

  // The door's own bytes through a client's decoder: 255 and CR survive.
  std::string encoded, decoded, answers;
  TelnetCodec::Negotiated().Encode(wire, encoded);
  TelnetCodec().Decode(encoded, decoded, answers);
  std::string expected;
  for (size_t i = 0; i < wire.size(); ++i) {
    expected += wire[i];
    if (wire[i] == '\r' && i + 1 < wire.size() && (wire[i + 1] == '\n' || wire[i + 1] == '\0')) ++i;
  }
  if (decoded != expected || !answers.empty()) abort();

  // The same bytes as a state handed to dsz: refused or taken, never a
  // crash; a state taken reads back as itself and decodes on.
  if (std::optional<TelnetCodec> handed = TelnetCodec::FromState(wire)) {
    const std::string state = handed->State();
    std::optional<TelnetCodec> again = TelnetCodec::FromState(state);
    if (!again || again->State() != state) abort();
    std::string data, replies;
    again->ForTransfer();
    again->Decode(wire, data, replies);
    CheckAnswers(replies);
  }
  // A codec's own state is always taken back whole.
  const std::string state = pieces.State();
  std::optional<TelnetCodec> back = TelnetCodec::FromState(state);
  if (!back || back->State() != state) abort();
  return 0;
}
