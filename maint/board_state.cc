/*
 * Keeps a peer's known records as a set of duplicate keys in memory, backed by a file of record
 * lines. The constructor fills the set from the file, Knows asks only the set, and Add extends
 * both.
 */
#include "maint/board_state.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/file_lock.h"
#include "common/locked_append.h"
#include "common/run_error.h"
#include "maint/board_packet.h"
#include "maint/list_import.h"

namespace freqhaven {

BoardState::BoardState(const std::string& name)
    : path_(std::string(kBoardStateFolder) + "/" + BoardFileName(name)) {
  ForEachRecordThere(path_, [this](std::string_view frequency, std::string_view description) {
    known_.insert(DuplicateKey(frequency, description));
  });
}

bool BoardState::Knows(const FrequencyRecord& record) const {
  return known_.count(DuplicateKey(record.frequency, record.description)) > 0;
}

void BoardState::Add(const std::vector<FrequencyRecord>& records) {
  std::string lines;
  for (const FrequencyRecord& record : records) {
    // The insert both tests and notes the key, so a record already known, or repeated within this
    // batch, gets no second line.
    if (!known_.insert(DuplicateKey(record.frequency, record.description)).second) continue;
    WriteRecord(lines, record);
  }
  if (lines.empty()) return;
  if (::mkdir(kBoardStateFolder, 0777) != 0 && errno != EEXIST) ThrowErrno(errno, kBoardStateFolder);
  AppendLockedLine(path_, lines, kLockWaitMs);
}

}  // namespace freqhaven
