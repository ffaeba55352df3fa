/*
 * Reopens a FIFO or terminal through /proc, because O_NONBLOCK set on `fd` itself would reach
 * everyone sharing its description.
 */
#include "platform/private_writer_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace freqhaven::platform {

int OpenPrivateWriter(int fd) {
  struct stat st;
  // A failed F_GETFL gives -1, which has the O_NONBLOCK bit set, so it returns here too.
  if ((fcntl(fd, F_GETFL) & O_NONBLOCK) || fstat(fd, &st) != 0) return -1;
  if (!S_ISFIFO(st.st_mode) && !(S_ISCHR(st.st_mode) && isatty(fd))) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace freqhaven::platform
