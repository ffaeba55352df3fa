// Writes havensort's sorted file: the records' lines in sorted order, the
// work shared among a few threads that each fill their own stretch of the
// file. The bytes are the same however many threads run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maint/record_table.h"

namespace freqhaven {

// Writes the lines of `lines` in `order` to `fd`, a new empty file; errors
// are RunErrors naming `what`.
void WriteInOrder(int fd, const RecordLines& lines, const BigVector<uint32_t>& order,
                  const std::string& what);

}  // namespace freqhaven
