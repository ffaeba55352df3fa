// A text drop-file parser over any bytes, then the common completion on the
// fakes: the caller fields or a run-time error, nothing else, and the
// minutes left always a count a timer can hold.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/run_error.h"
#include "door/startup/drop_file_fields.h"
#include "door/startup/drop_files.h"
#include "door/testing/fake_platform.h"

namespace freqhaven::fuzzing {

inline int RunTextDropFileParser(const uint8_t* data, size_t size,
                                 void (*parse)(std::string_view, DoorSession&)) {
  testing::FakeDoor door;
  DoorSession& s = door.ctx.session;
  s.sysopFirstName = "ANN";
  s.sysopLastName = "JONES";
  s.portName = "COM1";
  // Whether the command line gave a node comes from the first byte.
  s.nodeGiven = size && (data[0] & 1) ? kTrue : kFalse;
  try {
    parse(std::string_view(reinterpret_cast<const char*>(data), size), s);
    CompleteCallerFields(door.ctx);
  } catch (const RunError&) {
  } catch (const DoorExit&) {
  } catch (const testing::OutOfScript&) {
  }
  if (!(s.minutesLeft >= 0 && s.minutesLeft <= kMaxMinutesLeft)) std::abort();
  if (!(s.nodeRecord >= 2 && s.nodeRecord <= kMaxDropFileNode + 1)) std::abort();
  return 0;
}

}  // namespace freqhaven::fuzzing
