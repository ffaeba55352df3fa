#include "maint/havensort.h"

#include <deque>

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "common/numeric.h"
#include "maint/database_rewrite.h"
#include "maint/record_table.h"
#include "maint/utility_title.h"

namespace freqhaven {
namespace {

constexpr int kReportColour = 6;
constexpr size_t kOutputChunk = 1 << 20;

}  // namespace

void SortDatabase(ConsoleWriter& console, const std::string& path) {
  console.ClearScreen();
  DrawUtilityTitle(console);
  console.Flush();

  LockedDatabase database(path);
  std::string_view data = database.Contents();
  int64_t lineCount = CountLinesInMemory(data);
  std::deque<std::string> spill;
  std::vector<RecordView> records = ReadAllRecords(data, lineCount, spill, kDatabaseFileName);

  console.SetColour(kReportColour);
  console.Line("                    Currently" + NumberText(static_cast<double>(lineCount)) +
               " frequencies stored online");
  console.Line();
  console.Line("                    Now sorting the database - please wait");
  console.Flush();

  std::vector<uint32_t> order = SortedOrder(records);

  database.Replace([&](int fd) {
    std::string chunk;
    chunk.reserve(kOutputChunk + 4096);
    // The records are gathered in random order: ask for the ones a few
    // steps ahead early, so the memory waits overlap.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < order.size(); ++i) {
      if (i + 2 * kAhead < order.size()) __builtin_prefetch(&records[order[i + 2 * kAhead]]);
      if (i + kAhead < order.size()) {
        const RecordView& ahead = records[order[i + kAhead]];
        __builtin_prefetch(ahead.frequency.data());
        __builtin_prefetch(ahead.description.data());
      }
      const RecordView& record = records[order[i]];
      WriteRecord(chunk, record.frequency, record.description);
      if (chunk.size() >= kOutputChunk) {
        WriteAll(fd, chunk, kDatabaseFileName);
        chunk.clear();
      }
    }
    WriteAll(fd, chunk, kDatabaseFileName);
  });

  console.Line();
  console.Finish();
}

}  // namespace freqhaven
