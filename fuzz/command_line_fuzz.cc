// The command line of any bytes, as arguments split at NUL bytes: the
// host's options and the tail.
#include <cstdint>
#include <string>
#include <vector>

#include "door/startup/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  freqhaven::DoorSession session;
  freqhaven::ReadDoorCommandLine(session, args);
  if (session.nodeRecord < 2) __builtin_trap();
  return 0;
}
