#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {
namespace {

[[noreturn]] void RefuseNonRegular(const std::string& path, int flags) {
  throw RunError((flags & O_CREAT) ? kPermissionDenied : kFileNotFound, path + ": not a regular file");
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  // Non-blocking, so that a FIFO opens (or fails) at once instead of
  // waiting for its other end; the type is then looked at on what was
  // opened, not on the name, which may change in between.
  const int fd = RetryInterrupted([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode); });
  if (fd < 0) {
    const int err = errno;
    // A FIFO without a reader (ENXIO) or a directory opened for writing
    // (EISDIR) fails here: refused as any other non-file is.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) RefuseNonRegular(path, flags);
    ThrowErrno(err, path);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowErrno(err, path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RefuseNonRegular(path, flags);
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowErrno(err, path);
  }
  return fd;
}

}  // namespace freqhaven
