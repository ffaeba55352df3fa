// The RBBS message file of any bytes, read at record 2 to 5.
#include "fuzz/drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return freqhaven::fuzzing::RunDropFileParser(data, size, false, freqhaven::ParseRbbsMessageRecord);
}
