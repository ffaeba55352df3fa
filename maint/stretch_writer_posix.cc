#include "maint/stretch_writer.h"

#include <fcntl.h>

#include "maint/database_rewrite.h"

namespace freqhaven {

void StretchWriter::WriteAlone(const char* data, size_t size) { Write(data, size); }

void StretchWriter::Flush() {
  Write(buffer_, static_cast<size_t>(out_ - buffer_));
  out_ = buffer_;
}

void StretchWriter::Write(const char* data, size_t size) {
  // Nothing to write (and a range of no bytes would be the whole file's).
  if (size == 0) return;
  WriteAllAt(fd_, data, size, offset_, what_);
  // Let the disk start on it now.
  if (startWriteback_) ::sync_file_range(fd_, offset_, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  offset_ += static_cast<off_t>(size);
}

}  // namespace freqhaven
