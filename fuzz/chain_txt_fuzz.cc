// CHAIN.TXT of any bytes.
#include "door/startup/chain_txt.h"
#include "fuzz/drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The false leaves pcboardV14 off; a run-time error is caught inside, giving 0.
  return freqhaven::fuzzing::RunDropFileParser(data, size, false, freqhaven::ParseChainTxt);
}
