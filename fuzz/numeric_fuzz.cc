// NumericValue over any text, and NumberText over whatever it gives: no
// crash, no undefined arithmetic, and a finite value survives a round trip
// through its text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/numeric.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = freqhaven::NumericValue(text);
  if (std::isnan(value)) return 0;
  const std::string printed = freqhaven::NumberText(value);
  if (std::isfinite(value) && freqhaven::NumericValue(printed) != value) abort();
  return 0;
}
