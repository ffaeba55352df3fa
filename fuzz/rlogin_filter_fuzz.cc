// What an rlogin client sends after its handshake, cut into reads at places
// the input chooses: the caller's keys come out the same however the bytes
// were cut, never longer than what came, and with no line feed left (Enter
// is CR); and a terminal's answer to the charset probe, read as it comes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/codec/rlogin_handshake.h"
#include "door/startup/charset_probe.h"

using freqhaven::platform::RloginWindowFilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned cut = data[0];  // read length - 1 of the cut copy
  const std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);

  RloginWindowFilter whole, pieces;
  std::string wholeKeys, pieceKeys;
  whole.Filter(wire, wholeKeys);
  for (size_t i = 0; i < wire.size(); i += cut + 1) pieces.Filter(wire.substr(i, cut + 1), pieceKeys);
  if (wholeKeys != pieceKeys) abort();
  if (wholeKeys.size() > wire.size() || wholeKeys.find('\n') != std::string::npos) abort();

  const int column = freqhaven::ReportedColumn(wire);
  if (column < 0 || column > 99999) abort();
  return 0;
}
