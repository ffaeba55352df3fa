// havensort: shows the title, counts the database, sorts its records by
// frequency value and rewrites the file. Errors are RunErrors, reported by
// the caller of SortDatabase.
#pragma once

#include <string>

#include "maint/console_writer.h"

namespace freqhaven {

void SortDatabase(ConsoleWriter& console, const std::string& path);

}  // namespace freqhaven
