// PCBOARD.SYS in the version-12 layout, of any bytes.
#include "fuzz/drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return freqhaven::fuzzing::RunDropFileParser(data, size, false, freqhaven::ParsePcboardSys);
}
