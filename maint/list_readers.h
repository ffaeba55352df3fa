// The lists havenimport reads back: CHIRP's CSV, gqrx's bookmarks, SDR++'s
// frequency manager JSON and the database's own form, each turned into
// database records (CP437 texts, MHz frequencies). A file is read whole
// before anything is taken from it: one that is cut short, of another
// program or broken anywhere is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/database/frequency_file.h"
#include "common/formats/list_formats.h"

namespace freqhaven {

struct ReadList {
  std::vector<FrequencyRecord> records;
  int64_t unusable = 0;  // entries with no frequency above 0 or no description
};

// The format of a list by its first bytes; none for a file of none of them.
std::optional<ListFormat> ListFormatOfContent(std::string_view bytes);

// The records of `bytes` read as `format`. A file that cannot be read whole:
// RunError 90 whose detail says why, naming `what`.
ReadList ReadListFile(std::string_view bytes, ListFormat format, const std::string& what);

// A UTF-8 text of another program as a database field: CP437, with `?` for
// what CP437 cannot show (and for bytes that are no UTF-8), a double quote
// as `'`, control characters dropped, blanks at either end trimmed.
std::string FieldOfListText(std::string_view utf8);

// A frequency of `hz` as the database keeps it: MHz with the fewest
// decimals that keep it, at least one ("146.52", "100.0").
std::string FrequencyTextOfHz(int64_t hz);

}  // namespace freqhaven
