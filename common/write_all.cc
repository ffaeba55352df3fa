/*
 * Each loop passes the kernel whatever is still unwritten, so a throw can leave the front of the
 * data already written.
 */
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {

void WriteAll(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    const ssize_t n = RetryInterrupted([&] { return ::write(fd, data.data(), data.size()); });
    if (n < 0) ThrowErrno(errno, what);
    // A zero return sets no errno, so the error is given outright.
    if (n == 0) ThrowErrno(ENOSPC, what);
    data.remove_prefix(n);
  }
}

void WriteAllAt(int fd, const char* data, size_t size, off_t offset, const std::string& what) {
  while (size > 0) {
    const ssize_t n = RetryInterrupted([&] { return ::pwrite(fd, data, size, offset); });
    if (n < 0) ThrowErrno(errno, what);
    if (n == 0) ThrowErrno(ENOSPC, what);
    data += n;
    size -= n;
    // pwrite ignores the descriptor's own position: after 4 bytes taken at 100, the next call must
    // say 104.
    offset += n;
  }
}

}  // namespace freqhaven
