// PCBOARD.SYS in the version-12 layout, of any bytes.
#include "fuzz/drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return freqhaven::fuzzing::RunDropFileReader(data, size, freqhaven::BbsType::PCBoard, false, "pcboard12_sys", freqhaven::ReadPcboardSys);
}
