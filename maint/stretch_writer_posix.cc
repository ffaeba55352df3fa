/*
 * Writes buffered lines and oversized ones at a running offset that moves on by the size written.
 */
#include "maint/stretch_writer.h"

#include <fcntl.h>

#include "maint/database_rewrite.h"

namespace freqhaven {

// Room flushes before it returns null, so offset_ already stands past the earlier lines.
void StretchWriter::WriteAlone(const char* data, size_t size) {
  WriteAllAt(fd_, data, size, offset_, what_);
  offset_ += static_cast<off_t>(size);
}

void StretchWriter::Flush() {
  const size_t size = static_cast<size_t>(out_ - buffer_);
  WriteAllAt(fd_, buffer_, size, offset_, what_);
  // Let the disk start on it now.
  ::sync_file_range(fd_, offset_, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  offset_ += static_cast<off_t>(size);
  out_ = buffer_;
}

}  // namespace freqhaven
