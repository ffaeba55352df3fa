#include "maint/havensort.h"

#include "common/database/frequency_file.h"
#include "common/file_names.h"
#include "common/numeric.h"
#include "maint/database_rewrite.h"
#include "maint/ordered_output.h"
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
  int64_t lineCount = CountLinesInMemory(data);
  RecordLines records = ReadRecordLines(data, lineCount, kDatabaseFileName);

  console.SetColour(kReportColour);
  console.Line("                    Currently" + NumberText(static_cast<double>(lineCount)) +
               " frequencies stored online");
  console.Line();
  console.Line("                    Now sorting the database - please wait");
  console.Flush();

  BigVector<uint32_t> order = StableOrderOfKeys(std::move(records.keys));
  database.Replace([&](int fd) { WriteInOrder(fd, records, order, kDatabaseFileName); });

  console.Line();
  console.Finish();
}

}  // namespace freqhaven
