// freqhaven.cfg of any bytes: the seven items or error 62, nothing else.
#include <cstdint>
#include <string>

#include "common/run_error.h"
#include "door/startup/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  freqhaven::DoorSession session;
  try {
    freqhaven::ParseConfiguration(std::string(reinterpret_cast<const char*>(data), size), session);
  } catch (const freqhaven::RunError&) {
  }
  return 0;
}
