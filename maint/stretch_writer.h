// One stretch of havensort's new file, written from its offset on through a
// buffer the caller owns: lines are copied in, and each full buffer is
// written and handed to the disk at once (unless a BackgroundFlush does
// that), so the closing fsync has less to wait for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace freqhaven {

class StretchWriter {
 public:
  // `startWriteback` false: something else hands the written bytes to the
  // disk (a BackgroundFlush), and the writer never waits for the disk.
  StretchWriter(int fd, off_t offset, char* buffer, size_t capacity, const std::string& what,
                bool startWriteback = true)
      : fd_(fd), offset_(offset), buffer_(buffer), out_(buffer), capacity_(capacity), what_(what),
        startWriteback_(startWriteback) {}

  // Where the next `size` bytes go, after writing out what is held when
  // they would not fit; null for a line longer than the whole buffer, which
  // goes with WriteAlone.
  char* Room(size_t size) {
    if (size > capacity_ - static_cast<size_t>(out_ - buffer_)) {
      Flush();
      if (size > capacity_) return nullptr;
    }
    return out_;
  }
  // The bytes put at Room's place end at `end`.
  void Advance(char* end) { out_ = end; }
  // Writes bytes that are not to go through the buffer (a line that does
  // not fit it, a long run of the old file's own lines) on their own; what
  // the buffer holds must have been flushed first.
  void WriteAlone(const char* data, size_t size);
  // Writes out what is held.
  void Flush();

 private:
  int fd_;
  off_t offset_;
  char* buffer_;
  char* out_;
  size_t capacity_;
  const std::string& what_;
  bool startWriteback_;

  void Write(const char* data, size_t size);
};

}  // namespace freqhaven
