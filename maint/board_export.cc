/*
 * Picks the database records a peer lacks and sends them as one packet. The peer's state filters
 * the records, the packet text is built in memory and put in place atomically, and the state is
 * updated last. The path and count go back to the caller.
 */
#include "maint/board_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>
#include <vector>

#include "common/database/frequency_file.h"
#include "common/write_all.h"
#include "maint/atomic_output.h"
#include "maint/board_packet.h"
#include "maint/board_state.h"
#include "maint/list_import.h"

namespace freqhaven {

BoardExport ExportNewFor(const std::string& databasePath, const std::string& peer, const std::string& from,
                         const std::string& out) {
  BoardState state(peer);
  std::vector<FrequencyRecord> records;
  std::unordered_set<std::string> taken;
  RecordReader reader(databasePath);
  while (!reader.AtEnd()) {
    FrequencyRecord record = reader.ReadRecord();
    if (!(FrequencyValue(record.frequency) > 0) || record.description.empty() || state.Knows(record)) continue;
    // Of records sharing a duplicate key, the first in file order is the one sent.
    if (!taken.insert(DuplicateKey(record.frequency, record.description)).second) continue;
    records.push_back(std::move(record));
  }
  reader.Close();
  BoardExport result;
  if (records.empty()) return result;

  // The header carries the count, so the records are all gathered before it can be written.
  std::string bytes = PacketHeaderLine({static_cast<int64_t>(records.size()), from});
  for (const FrequencyRecord& record : records) WriteRecord(bytes, record);
  struct stat st;
  const bool folder = ::stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  result.packet = folder ? MakePacketFile(out) : out;
  try {
    WriteFileAtomically(result.packet, [&](int fd) { WriteAll(fd, bytes, result.packet); });
  } catch (...) {
    // MakePacketFile has already made an empty file under this name; left there, it would sit in
    // the folder as a packet without a header. A path the caller named is not removed.
    if (folder) ::unlink(result.packet.c_str());
    throw;
  }
  // Only now: a run that ends before this sends these records again.
  state.Add(records);
  result.records = static_cast<int64_t>(records.size());
  return result;
}

}  // namespace freqhaven
