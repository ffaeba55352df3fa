#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "maint/packed_output.h"
#include "maint/parallel_parts.h"
#include "maint/stretch_writer.h"

namespace freqhaven {
namespace {

// Records a stretch, and the bytes of lines gathered for one write.
constexpr size_t kStretch = 4096;
constexpr size_t kBuffer = 256 * 1024;
// Lines that follow each other in the old file as in the new, for at least
// this many bytes, are written from the mapped file itself.
constexpr size_t kWrittenInPlace = 16 * 1024;
constexpr size_t kPage = 4096;
// The file system copies one write into a file at a time: beyond this many
// threads the others only wait for it, spinning (at 10M records eight took
// a third more processor time than four for the same wall time).
constexpr size_t kMostWriters = 4;

// The new file's stretches in sorted order, shared out as they come: each
// thread takes the next stretch, finds its lines and their size, then takes
// its place in the file behind the stretch before it and writes it.
class Stretches {
 public:
  explicit Stretches(size_t records)
      : count_((records + kStretch - 1) / kStretch), ends_(count_), done_(new std::atomic<bool>[count_]) {
    for (size_t i = 0; i < count_; ++i) done_[i].store(false, std::memory_order_relaxed);
  }

  // The next stretch to write; false when all are taken.
  bool Take(size_t* stretch) {
    *stretch = next_.fetch_add(1, std::memory_order_relaxed);
    return *stretch < count_;
  }

  // Where `stretch`, of `size` bytes, begins: waits until the stretch
  // before it has its place, which it gets as soon as its own lines are
  // found (before they are written), so that the wait is short.
  off_t Place(size_t stretch, size_t size) {
    for (size_t turn = turn_.load(std::memory_order_acquire); turn != stretch;
         turn = turn_.load(std::memory_order_acquire))
      turn_.wait(turn, std::memory_order_acquire);
    const off_t offset = nextOffset_;
    nextOffset_ += static_cast<off_t>(size);
    ends_[stretch] = nextOffset_;
    turn_.store(stretch + 1, std::memory_order_release);
    turn_.notify_all();
    return offset;
  }

  // `stretch` is written: where the file is written without a gap up to,
  // as far as is known now (stretches finish out of turn).
  off_t Done(size_t stretch) {
    done_[stretch].store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(doneMutex_);
    while (firstNotDone_ < count_ && done_[firstNotDone_].load(std::memory_order_acquire)) ++firstNotDone_;
    return firstNotDone_ == 0 ? 0 : ends_[firstNotDone_ - 1];
  }

 private:
  const size_t count_;
  std::vector<off_t> ends_;  // where each stretch ends, given with its place
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::mutex doneMutex_;
  size_t firstNotDone_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> turn_{0};  // the stretch whose place is given next
  off_t nextOffset_ = 0;         // where it begins; written only on its turn
};

}  // namespace

void WritePackedInOrder(int fd, const PackedOrder& order, const std::string& what, BackgroundFlush* flush) {
  Stretches stretches(order.size());
  RunParts(std::min(PartCount(order.size()), kMostWriters), [&](size_t) {
    // Pieces of the old file: one a line, or one for lines that follow
    // each other in both files (a file already sorted is a few pieces).
    std::vector<std::string_view> pieces;
    pieces.reserve(kStretch);
    // Page-aligned, and filled from as far into a page as the stretch
    // begins into one: the page cache takes copies at the same offset in
    // a page several times faster.
    std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(kPage, kBuffer + kPage)), &std::free);
    if (!buffer) throw std::bad_alloc();
    size_t stretch;
    while (stretches.Take(&stretch)) {
      pieces.clear();
      size_t size = 0;
      const size_t first = stretch * kStretch;
      order.ForEachLine(first, std::min(order.size(), first + kStretch), [&](std::string_view line) {
        if (!pieces.empty() && pieces.back().data() + pieces.back().size() == line.data()) {
          pieces.back() = std::string_view(pieces.back().data(), pieces.back().size() + line.size());
        } else {
          pieces.push_back(line);
        }
        size += line.size();
      });
      const off_t offset = stretches.Place(stretch, size);
      const size_t skew = static_cast<size_t>(offset) % kPage;
      StretchWriter writer(fd, offset, buffer.get() + skew, kBuffer, what, flush == nullptr);
      for (std::string_view piece : pieces) {
        char* out = piece.size() < kWrittenInPlace ? writer.Room(piece.size()) : nullptr;
        if (out) {
          std::memcpy(out, piece.data(), piece.size());
          writer.Advance(out + piece.size());
        } else {
          writer.Flush();
          writer.WriteAlone(piece.data(), piece.size());
        }
      }
      writer.Flush();
      const off_t written = stretches.Done(stretch);
      if (flush) flush->Written(written);
    }
  });
}

}  // namespace freqhaven
