#include "platform/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/file_names.h"
#include "common/run_error.h"

namespace freqhaven::platform {
namespace {

// Node `node`'s lock file, opened (made when missing) without waiting: a
// FIFO put there opens at once and is refused below.
int OpenLockFile(int node) {
  const std::string name = FindFileNoCase(kNodeLockPrefix + std::to_string(node) + kNodeLockSuffix);
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int number = errno == EACCES || errno == EPERM ? kPermissionDenied : kPathFileAccessError;
    throw RunError(number, name + ": " + std::strerror(errno));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw RunError(kBadFileMode, name + ": not a regular file");
  }
  return fd;
}

}  // namespace

int TakeFreeNode(int nodes) {
  for (int node = 1; node <= nodes; ++node) {
    const int fd = OpenLockFile(node);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return node;  // held until the process ends
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK && error != EINTR)
      throw RunError(kPathFileAccessError, std::string("node lock: ") + std::strerror(error));
  }
  return 0;
}

}  // namespace freqhaven::platform
