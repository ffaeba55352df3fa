#include "common/locked_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/file_lock.h"
#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void AppendLockedLine(const std::string& path, std::string_view line, int lockWaitMs) {
  // A file renamed away while this append waited for its lock (a sysop's
  // log rotation): the line goes to the file now at the path.
  for (int attempt = 0;; ++attempt) {
    // Non-blocking, so that opening a FIFO with no reader never waits.
    const int raw = RetryInterrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666); });
    if (raw < 0) ThrowErrno(errno, path);
    Descriptor fd(raw);
    struct stat opened, named;
    if (::fstat(fd.get(), &opened) != 0) ThrowErrno(errno, path);
    if (!S_ISREG(opened.st_mode)) throw RunError(kBadFileMode, path + ": not a regular file");
    // Taken in short tries, so that a holder that never lets go costs at
    // most `lockWaitMs`.
    if (!LockExclusiveUntil(fd.get(), path, std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs)))
      throw RunError(kPathFileAccessError, path + ": held locked");
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      if (attempt > 10) throw RunError(kPathFileAccessError, path + " keeps changing");
      continue;
    }
    const ssize_t n = RetryInterrupted([&] { return ::write(fd.get(), line.data(), line.size()); });
    if (n == static_cast<ssize_t>(line.size())) return;
    const int err = n < 0 ? errno : ENOSPC;
    if (n > 0) {
      // A part of a line would run into the next node's: cut it off.
      struct stat now;
      if (::fstat(fd.get(), &now) == 0 && now.st_size >= n && ::ftruncate(fd.get(), now.st_size - n) != 0) {
        // The write's own error is the one to report.
      }
    }
    ThrowErrno(err, path);
  }
}

}  // namespace freqhaven
