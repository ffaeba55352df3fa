// A list written from the database as the door reads it: the records whose
// frequency lies in a range, in one of the list formats, to an open file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/formats/list_formats.h"

namespace freqhaven {

struct ExportCounts {
  int64_t written = 0;
  int64_t leftOut = 0;  // frequencies that are not a positive number
};

// Streams the database at `databasePath` (its reader's errors as they
// come) into `fd`; `range` none for every record. `what` names the output
// in errors.
ExportCounts ExportList(const std::string& databasePath, ListFormat format, const std::optional<MhzRange>& range,
                        int fd, const std::string& what);

}  // namespace freqhaven
