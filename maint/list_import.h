// havenimport's work: the records of other programs' lists appended to the
// database, each one the database does not hold yet, one locked append a
// record as the door makes them, so callers keep adding meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/database/frequency_file.h"
#include "common/formats/list_formats.h"

namespace freqhaven {

// The most bytes of one list read: a list for a radio is a few kilobytes.
inline constexpr size_t kMostListBytes = 256u << 20;

// Two records are one when their frequencies have the same value and their
// descriptions are the same without regard to (ASCII) case.
std::string DuplicateKey(std::string_view frequency, std::string_view description);

// Hands each record of the database-form file at `path` to `take` (views
// that last until it returns); a file that is not there holds none. A FIFO
// or a device there reads as none too: whoever appends meets it again.
void ForEachRecordThere(const std::string& path,
                        const std::function<void(std::string_view frequency, std::string_view description)>& take);

class ListImport {
 public:
  // Reads the keys of what the database at `databasePath` holds; a
  // database that is not there yet holds nothing.
  explicit ListImport(std::string databasePath);

  struct Counts {
    int64_t added = 0;
    int64_t held = 0;      // already in the database (or earlier in a list)
    int64_t unusable = 0;  // no frequency above 0, or no description
    std::string from;      // the sending board, for a board's packet
  };
  // Reads the list at `path` whole (`format` none: by its content; a
  // board's packet is always known by its first line), then appends its new
  // records; a packet's records are noted as known to the board that sent
  // it. A file that cannot be read whole: RunError, nothing appended.
  Counts Import(const std::string& path, std::optional<ListFormat> format);

 private:
  std::string databasePath_;
  std::unordered_set<std::string> held_;
  // What the appends have seen of the database, so each reads only what
  // another program added since.
  AppendWatch watch_;
};

}  // namespace freqhaven
