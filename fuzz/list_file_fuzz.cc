// havenimport's readers over any bytes, each format and the one found from
// the content: a list is read or refused (RunError), never a crash; every
// record read can be appended (no double quote or line end in a field), and
// written out as a list again, read back in its own form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/formats/list_formats.h"
#include "common/run_error.h"
#include "maint/list_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace freqhaven;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ListFormat format : {ListFormat::kChirp, ListFormat::kGqrx, ListFormat::kSdrpp, ListFormat::kFreqhaven}) {
    ReadList list;
    try {
      list = ReadListFile(bytes, format, "fuzz");
    } catch (const RunError&) {
      continue;
    }
    std::string again;
    ListWriter writer(format);
    writer.Head(again);
    for (const FrequencyRecord& record : list.records) {
      if (record.description.empty() || record.frequency.find_first_of("\"\r\n") != std::string::npos ||
          record.description.find_first_of("\"\r\n") != std::string::npos)
        abort();
      writer.Entry(again, record.frequency, record.description);
    }
    writer.Tail(again);
    // What the writer wrote, its own reader takes.
    try {
      if (ReadListFile(again, format, "again").records.size() != list.records.size() && format != ListFormat::kSdrpp)
        abort();
    } catch (const RunError&) {
      abort();
    }
  }
  (void)ListFormatOfContent(bytes);
  return 0;
}
