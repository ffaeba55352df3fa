#include "maint/havensort.h"

#include <optional>

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "common/numeric.h"
#include "maint/database_rewrite.h"
#include "maint/ordered_output.h"
#include "maint/packed_order.h"
#include "maint/packed_output.h"
#include "maint/record_table.h"
#include "maint/utility_title.h"

namespace freqhaven {
namespace {

constexpr int kReportColour = 6;

}  // namespace

void SortDatabase(ConsoleWriter& console, const std::string& path) {
  console.ClearScreen();
  DrawUtilityTitle(console);
  console.Flush();

  LockedDatabase database(path);

  std::string_view data = database.Contents();
  // Nearly every file is all written record lines: eight bytes a record
  // then. Anything else goes through the door's own reader.
  PackedOrder packed;
  std::optional<RecordLines> records;
  int64_t lineCount;
  if (packed.Take(data)) {
    lineCount = static_cast<int64_t>(packed.size());
  } else {
    lineCount = CountLinesInMemory(data);
    records = ReadRecordLines(data, lineCount, kDatabaseFileName);
  }

  console.SetColour(kReportColour);
  console.Line("                    Currently" + NumberText(static_cast<double>(lineCount)) +
               " frequencies stored online");
  console.Line();
  console.Line("                    Now sorting the database - please wait");
  console.Flush();

  if (records) {
    BigVector<uint32_t> order = StableOrderOfKeys(std::move(records->keys));
    database.Replace([&](int fd, BackgroundFlush&) { WriteInOrder(fd, *records, order, kDatabaseFileName); });
  } else {
    // The sort needs room for a second copy of the words, the file's
    // pages are not needed meanwhile: as many of them go as the sort
    // takes, so that it needs no more memory than reading did.
    database.SetContentsAside(packed.SortRoom());
    packed.SortWords();
    database.TakeContentsBack();
    packed.PutTiesInOrder();
    database.Replace([&](int fd, BackgroundFlush& flush) { WritePackedInOrder(fd, packed, kDatabaseFileName, &flush); });
  }

  console.Line();
  console.Finish();
}

}  // namespace freqhaven
