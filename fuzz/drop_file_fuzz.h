// One drop-file reader over a file of any bytes, on the fakes: it fills
// the caller fields or raises a run-time error, nothing else.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/run_error.h"
#include "door/startup/drop_files.h"
#include "door/testing/fake_platform.h"

namespace freqhaven::fuzzing {

inline int RunDropFileReader(const uint8_t* data, size_t size, BbsType type, bool v14, const char* name,
                             void (*reader)(DoorContext&)) {
  static const std::string path = "/tmp/freqhaven-fuzz-" + std::to_string(getpid()) + "-" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  testing::FakeDoor door;
  DoorSession& s = door.ctx.session;
  s.sysopFirstName = "ANN";
  s.sysopLastName = "JONES";
  s.bbsType = type;
  s.pcboardV14 = v14;
  s.dropFilePath = path;
  s.portName = "COM1";
  // The record number of the message file comes from the first byte.
  s.nodeRecord = 2 + (size ? data[0] % 4 : 0);
  try {
    reader(door.ctx);
    CompleteCallerFields(door.ctx);
  } catch (const RunError&) {
  } catch (const DoorExit&) {
  } catch (const testing::OutOfScript&) {
  }
  return 0;
}

}  // namespace freqhaven::fuzzing
