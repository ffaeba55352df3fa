/*
 * Adds the records of a list file to the database, leaving out those already held. The constructor
 * runs the database through ForEachRecordThere and fills held_ with a DuplicateKey for each
 * record. Import first reads and checks the whole list in memory and only then begins to append.
 * held_ and watch_ live as long as the object, so a second list is also compared with what the
 * first one added.
 */
#include "maint/list_import.h"

#include <cstring>

#include "common/ascii_case.h"
#include "common/file_names.h"
#include "common/run_error.h"
#include "maint/board_packet.h"
#include "maint/board_state.h"
#include "maint/list_readers.h"

namespace freqhaven {

// The number's raw bytes come first and always have the same length, so the description can follow
// without a separator.
std::string DuplicateKey(std::string_view frequency, std::string_view description) {
  double value = FrequencyValue(frequency);
  // The two zeros compare equal but differ in the sign bit, and the key is made of the bits.
  if (value == 0) value = 0;  // -0 is 0
  std::string key(sizeof value, '\0');
  std::memcpy(key.data(), &value, sizeof value);
  key.reserve(key.size() + description.size());
  for (char c : description) key.push_back(LowerAscii(c));
  return key;
}

void ForEachRecordThere(const std::string& path,
                        const std::function<void(std::string_view, std::string_view)>& take) {
  // Optional so that only the opening stands inside the try: an error while records are read still
  // reaches the caller.
  std::optional<RecordReader> reader;
  try {
    reader.emplace(path);
  } catch (const RunError& error) {
    if (error.number() != kFileNotFound) throw;
    return;
  }
  std::string_view frequency, description;
  while (!reader->AtEnd()) {
    reader->ReadRecordView(frequency, description);
    take(frequency, description);
  }
}

ListImport::ListImport(std::string databasePath) : databasePath_(std::move(databasePath)) {
  ForEachRecordThere(databasePath_, [this](std::string_view frequency, std::string_view description) {
    held_.insert(DuplicateKey(frequency, description));
  });
}

ListImport::Counts ListImport::Import(const std::string& path, std::optional<ListFormat> format) {
  // One byte over the limit is asked for, so that a file of exactly the limit can be told from a
  // larger one.
  const std::string bytes = ReadFileBytes(path, kMostListBytes + 1);
  if (bytes.size() > kMostListBytes)
    throw RunError(kBadFileFormat, path + ": larger than " + std::to_string(kMostListBytes >> 20) + " MB");
  Counts counts;
  ReadList list;
  if (LooksLikePacket(bytes)) {
    // Another board's packet: whole, or refused.
    std::string_view body;
    const PacketHeader header = ReadPacketHeader(bytes, body, path);
    list = ReadListFile(body, ListFormat::kFreqhaven, path);
    // Unusable records count too, since they were in the packet: 9 good and 1 unusable match a
    // header that says 10.
    const int64_t read = static_cast<int64_t>(list.records.size()) + list.unusable;
    if (read != header.records)
      throw RunError(kBadFileFormat, path + ": " + std::to_string(read) + " of the packet's " +
                                         std::to_string(header.records) + " records (cut short?)");
    counts.from = header.from;
  } else {
    // A format given by the caller wins; the content is looked at only when there is none.
    if (!format) format = ListFormatOfContent(bytes);
    if (!format) throw RunError(kBadFileFormat, path + ": no CHIRP, gqrx, SDR++ or Freqhaven list");
    list = ReadListFile(bytes, *format, path);
  }
  counts.unusable = list.unusable;
  for (const FrequencyRecord& record : list.records) {
    // The insert is both the test and the note: a record that comes twice in one list is added the
    // first time and counted as held the second.
    if (!held_.insert(DuplicateKey(record.frequency, record.description)).second) {
      ++counts.held;
      continue;
    }
    if (AppendRecord(databasePath_, record, {}, &watch_) != AppendResult::kAppended)
      throw RunError(kPathFileAccessError, databasePath_ + ": an end-of-file mark at byte " +
                                               std::to_string(watch_.markOffset) +
                                               " with more after it would hide what is added; delete the mark or "
                                               "the bytes after it");
    ++counts.added;
  }
  // What a board sent is never sent back to it.
  if (!counts.from.empty()) BoardState(counts.from).Add(list.records);
  return counts;
}

}  // namespace freqhaven
