// What each peer board already has, kept beside the database in the folder
// FREQHAVEN.SNT: one file a board, holding the record lines sent to it or
// received from it. Records are known by their duplicate key, not by where
// they stand, so havensort's reordering changes nothing; a line is added
// only after the packet holding it is in place, so a crash between the two
// sends the records again, which the receiver's duplicate rule keeps once.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "common/database/frequency_file.h"

namespace freqhaven {

inline constexpr const char* kBoardStateFolder = "FREQHAVEN.SNT";

class BoardState {
 public:
  // The state of board `name` in the current directory's state folder,
  // read (none yet: it knows nothing).
  explicit BoardState(const std::string& name);

  bool Knows(const FrequencyRecord& record) const;
  // Notes the records as known to the board: appended in one locked write.
  void Add(const std::vector<FrequencyRecord>& records);

 private:
  std::string path_;
  std::unordered_set<std::string> known_;
};

}  // namespace freqhaven
