// One drop-file parser over any bytes, on the fakes: it fills the caller
// fields or raises a run-time error, nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "common/run_error.h"
#include "door/startup/drop_files.h"
#include "door/startup/read_drop_file.h"
#include "door/testing/fake_platform.h"

namespace freqhaven::fuzzing {

inline int RunDropFileParser(const uint8_t* data, size_t size, bool v14,
                             void (*parse)(const DropFileBytes&, DoorSession&)) {
  testing::FakeDoor door;
  DoorSession& s = door.ctx.session;
  s.sysopFirstName = "ANN";
  s.sysopLastName = "JONES";
  s.pcboardV14 = v14;
  s.portName = "COM1";
  // The record number of the message file comes from the first byte.
  s.nodeRecord = 2 + (size ? data[0] % 4 : 0);
  const DropFileBytes file{"DROPFILE", std::string(reinterpret_cast<const char*>(data), size)};
  try {
    parse(file, s);
    CompleteCallerFields(door.ctx);
  } catch (const RunError&) {
  } catch (const DoorExit&) {
  } catch (const testing::OutOfScript&) {
  }
  return 0;
}

}  // namespace freqhaven::fuzzing
