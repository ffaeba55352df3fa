// havenexport --new-for: the records a peer board does not have yet, as a
// packet, and the note that it has them now, in that order.
#pragma once

#include <cstdint>
#include <string>

namespace freqhaven {

struct BoardExport {
  std::string packet;  // its path; empty when there was nothing to send
  int64_t records = 0;
};

// Reads the database at `databasePath` and writes the records board `peer`
// neither was sent nor sent us (one of each duplicate key, with a frequency
// above 0 and a description) into a packet from board `from`: in `out`
// when it is a folder (a new FHxxxxxx.FHP there), or at `out` itself,
// whole or not at all. No such record: no packet.
BoardExport ExportNewFor(const std::string& databasePath, const std::string& peer, const std::string& from,
                         const std::string& out);

}  // namespace freqhaven
