#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/run_error.h"
#include "maint/database_rewrite.h"
#include "maint/packed_output.h"
#include "maint/parallel_parts.h"

namespace freqhaven {
namespace {

// Small enough to stay in the processor's cache between fills.
constexpr size_t kBuffer = 256 * 1024;

// Writes the lines of sorted records [first, last) from `offset` on.
void WriteStretch(int fd, const PackedOrder& order, size_t first, size_t last, off_t offset,
                  const std::string& what) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
  char* out = buffer.get();
  auto flush = [&] {
    size_t size = out - buffer.get();
    WriteAllAt(fd, buffer.get(), size, offset, what);
    // Let the disk start on it now, so the closing fsync has less to wait for.
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
    offset += size;
    out = buffer.get();
  };
  order.ForEachLine(first, last, [&](std::string_view line) {
    if (line.size() > kBuffer - (out - buffer.get())) {
      flush();
      if (line.size() > kBuffer) {
        WriteAllAt(fd, line.data(), line.size(), offset, what);
        offset += line.size();
        return;
      }
    }
    std::memcpy(out, line.data(), line.size());
    out += line.size();
  });
  flush();
}

}  // namespace

void WritePackedInOrder(int fd, const PackedOrder& order, const std::string& what) {
  const std::vector<PackedOrder::Split> splits = order.Splits(PartCount(order.size()));
  RunParts(splits.size() - 1, [&](size_t part) {
    WriteStretch(fd, order, splits[part].record, splits[part + 1].record,
                 static_cast<off_t>(splits[part].offset), what);
  });
}

}  // namespace freqhaven
