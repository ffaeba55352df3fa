/*
 * Writes the sorted lines of a PackedOrder to one descriptor in parts that may run side by side.
 * Splits gives each part its first record and the file offset of that record's line, so a part
 * knows where its bytes go before the earlier ones are done. Each part gathers lines in a buffer
 * of its own, and an error in one reaches the caller once all have ended.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/run_error.h"
#include "maint/database_rewrite.h"
#include "maint/packed_output.h"
#include "maint/parallel_parts.h"
#include "maint/stretch_writer.h"

namespace freqhaven {
namespace {

// Small enough to stay in the processor's cache between fills.
constexpr size_t kBuffer = 256 * 1024;

// Writes the lines of sorted records [first, last) from `offset` on.
void WriteStretch(int fd, const PackedOrder& order, size_t first, size_t last, off_t offset,
                  const std::string& what) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
  StretchWriter writer(fd, offset, buffer.get(), kBuffer, what);
  order.ForEachLine(first, last, [&](std::string_view line) {
    if (char* out = writer.Room(line.size())) {
      std::memcpy(out, line.data(), line.size());
      writer.Advance(out + line.size());
    } else {
      writer.WriteAlone(line.data(), line.size());
    }
  });
  writer.Flush();
}

}  // namespace

void WritePackedInOrder(int fd, const PackedOrder& order, const std::string& what) {
  // Splits ends with an extra entry for the end, so `part + 1` is valid for the last part too.
  const std::vector<PackedOrder::Split> splits = order.Splits(PartCount(order.size()));
  RunParts(splits.size() - 1, [&](size_t part) {
    WriteStretch(fd, order, splits[part].record, splits[part + 1].record,
                 static_cast<off_t>(splits[part].offset), what);
  });
}

}  // namespace freqhaven
