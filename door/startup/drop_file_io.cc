#include "door/startup/drop_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "common/file_names.h"
#include "common/run_error.h"

namespace freqhaven {

DropFileLines::DropFileLines(const std::string& path) : path_(FindFileNoCase(path)) {
  file_ = std::fopen(path_.c_str(), "rbe");
  if (!file_) ThrowErrno(errno, path_);
}

DropFileLines::~DropFileLines() {
  if (file_) std::fclose(file_);
}

std::string DropFileLines::Next() {
  std::string line;
  int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) ThrowErrno(errno ? errno : EIO, path_);
    throw RunError(kInputPastEnd, path_);
  }
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::getc(file_);
  }
  if (c == EOF && std::ferror(file_)) ThrowErrno(errno ? errno : EIO, path_);
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ReadDropRecord(const std::string& path, double recordNumber) {
  const std::string found = FindFileNoCase(path);
  int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, found);
  double number = std::nearbyint(recordNumber);
  // Beyond any file this system can hold: past its end.
  if (!(number >= 1 && number <= static_cast<double>(INT64_MAX / kDropRecordLength))) {
    close(fd);
    throw RunError(kInputPastEnd, found);
  }
  off_t offset = static_cast<off_t>(number - 1) * static_cast<off_t>(kDropRecordLength);
  std::string record(kDropRecordLength, '\0');
  size_t got = 0;
  while (got < kDropRecordLength) {
    ssize_t n = pread(fd, record.data() + got, kDropRecordLength - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      ThrowErrno(err, found);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got < kDropRecordLength) throw RunError(kInputPastEnd, found);
  return record;
}

std::string ReadDropFileBytes(const std::string& path) {
  const std::string found = FindFileNoCase(path);
  int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, found);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      ThrowErrno(err, found);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

}  // namespace freqhaven
