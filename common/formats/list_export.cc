/*
 * Streams records from the reader through one ListWriter into a string, which is emptied to the
 * descriptor at 64 KiB and once more after the tail.
 */
#include "common/formats/list_export.h"

#include "common/database/frequency_file.h"
#include "common/write_all.h"

namespace freqhaven {
namespace {

constexpr size_t kWriteChunk = 64 * 1024;

}  // namespace

ExportCounts ExportList(const std::string& databasePath, ListFormat format, const std::optional<MhzRange>& range,
                        int fd, const std::string& what) {
  RecordReader reader(databasePath);
  ListWriter writer(format);
  ExportCounts counts;
  std::string out;
  writer.Head(out);
  std::string_view frequency, description;
  while (!reader.AtEnd()) {
    reader.ReadRecordView(frequency, description);
    // The range asks for a number: what has none is no radio's either.
    const double mhz = FrequencyValue(frequency);
    // A record outside the range enters neither count; leftOut holds those that passed the range
    // but that the writer refused.
    if (range && !range->Holds(mhz)) continue;
    if (!writer.Entry(out, frequency, description)) {
      ++counts.leftOut;
      continue;
    }
    if (out.size() >= kWriteChunk) {
      WriteAll(fd, out, what);
      out.clear();
    }
  }
  writer.Tail(out);
  WriteAll(fd, out, what);
  counts.written = writer.written();
  return counts;
}

}  // namespace freqhaven
