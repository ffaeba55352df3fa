#include "door/startup/drop_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/file_names.h"
#include "common/run_error.h"

namespace freqhaven {

DropFileBytes ReadDropFileBytes(const std::string& path) {
  DropFileBytes file{FindFileNoCase(path), std::string()};
  int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, file.path);
  char buffer[4096];
  while (file.bytes.size() < kDropFileByteLimit) {
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, kDropFileByteLimit - file.bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      ThrowErrno(err, file.path);
    }
    if (n == 0) break;
    file.bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return file;
}

}  // namespace freqhaven
