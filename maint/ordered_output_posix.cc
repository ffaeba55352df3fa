#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/run_error.h"
#include "maint/database_rewrite.h"
#include "maint/ordered_output.h"
#include "maint/parallel_parts.h"
#include "maint/stretch_writer.h"

namespace freqhaven {
namespace {

constexpr size_t kChunk = kBigAllocation;
// Records are gathered in random order: ask for the ones this many steps
// ahead early, so that the memory waits overlap.
constexpr size_t kAhead = 16;

size_t BytesOf(const RecordLines& lines, const uint32_t* first, const uint32_t* last) {
  size_t total = 0;
  for (const uint32_t* p = first; p < last; ++p) {
    if (last - p > static_cast<ptrdiff_t>(kAhead)) lines.Prefetch(p[kAhead]);
    total += lines.LineSize(*p);
  }
  return total;
}

// Writes the lines of [first, last) from `offset` on, a chunk at a time.
void WriteStretch(int fd, const RecordLines& lines, const uint32_t* first, const uint32_t* last,
                  off_t offset, const std::string& what) {
  // On a page: copying into the page cache from a few bytes past a page
  // boundary runs several times slower.
  BigVector<char> chunk(kChunk);
  StretchWriter writer(fd, offset, chunk.data(), kChunk, what);
  for (const uint32_t* p = first; p < last; ++p) {
    ptrdiff_t left = last - p;
    if (left > static_cast<ptrdiff_t>(2 * kAhead)) lines.Prefetch(p[2 * kAhead]);
    if (left > static_cast<ptrdiff_t>(kAhead)) lines.PrefetchBytes(p[kAhead]);
    size_t size = lines.LineSize(*p);
    if (char* out = writer.Room(size)) {
      writer.Advance(lines.CopyLine(*p, out));
    } else {
      // A line longer than a chunk is written on its own.
      auto big = std::make_unique_for_overwrite<char[]>(size);
      lines.CopyLine(*p, big.get());
      writer.WriteAlone(big.get(), size);
    }
  }
  writer.Flush();
}

}  // namespace

void WriteInOrder(int fd, const RecordLines& lines, const BigVector<uint32_t>& order,
                  const std::string& what) {
  size_t n = order.size();
  size_t parts = PartCount(n);
  std::vector<const uint32_t*> bounds(parts + 1);
  for (size_t part = 0; part <= parts; ++part) bounds[part] = order.data() + n * part / parts;

  // Where each part's stretch begins.
  std::vector<off_t> offsets(parts + 1, 0);
  if (parts > 1) {
    std::vector<size_t> sizes(parts);
    RunParts(parts, [&](size_t part) {
      sizes[part] = BytesOf(lines, bounds[part], bounds[part + 1]);
    });
    for (size_t part = 0; part < parts; ++part) offsets[part + 1] = offsets[part] + sizes[part];
  }
  RunParts(parts, [&](size_t part) {
    WriteStretch(fd, lines, bounds[part], bounds[part + 1], offsets[part], what);
  });
}

}  // namespace freqhaven
