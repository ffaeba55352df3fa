#include "maint/database_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/file_lock.h"
#include "common/regular_file.h"
#include "common/retry_interrupted.h"
#include "common/run_error.h"
#include "maint/parallel_parts.h"

namespace freqhaven {
namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The directory `fd`, opened as `directory`, synced: a rename in it is on
// the disk.
void SyncDirectory(int fd, const std::string& directory) {
  // Some file systems cannot sync a directory; the rename stands anyway.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno, directory);
}

// The directory's descriptor, closed when it goes.
struct DirectoryFd {
  int fd;
  explicit DirectoryFd(const std::string& directory)
      : fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0) ThrowErrno(errno, directory);
  }
  ~DirectoryFd() { ::close(fd); }
  DirectoryFd(const DirectoryFd&) = delete;
  DirectoryFd& operator=(const DirectoryFd&) = delete;
};

void RemoveLeftovers(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  size_t prefixLength = std::strlen(kRewritePrefix);
  while (dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kRewritePrefix, prefixLength) == 0)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// The mapped file's pages put in place, a stretch a thread: one thread
// alone takes a while over a big file's hundred thousand pages. Threads
// get in each other's way in the kernel meanwhile: two are no faster than
// one, four are. A hint: where the kernel has no such advice the pages
// come in as they are touched.
void PopulateInParts(const char* bytes, size_t size) {
  constexpr size_t kPage = 4096;
  constexpr size_t kTypicalLine = 32;
  constexpr size_t kFewestParts = 4;
  size_t parts = PartCount(size / kTypicalLine);
  if (parts < kFewestParts) parts = 1;
  const size_t stretch = (size / parts + kPage - 1) / kPage * kPage;
  RunParts(parts, [&](size_t part) {
    const size_t from = std::min(size, stretch * part);
    const size_t to = part + 1 == parts ? size : std::min(size, from + stretch);
    if (to > from) ::madvise(const_cast<char*>(bytes) + from, to - from, MADV_POPULATE_READ);
  });
}

}  // namespace

LockedDatabase::LockedDatabase(const std::string& path) : path_(path) {
  // Another run may rename a new file into place while this one waits for
  // the lock: hold the lock on the file that is at the path. The wait has
  // an end, so that a door or another run that is stopped or hung while it
  // holds the lock cannot hold this one too; SIGINT and SIGTERM end it as
  // they end havensort anywhere.
  const auto deadline = LockDeadline();
  for (int attempt = 0;; ++attempt) {
    // Only a regular file: a FIFO would block the open, a device be read
    // without end.
    fd_ = OpenRegularFile(path_, O_RDONLY);
    bool locked;
    try {
      locked = LockExclusiveUntil(fd_, path_, deadline);
    } catch (...) {
      ::close(fd_);
      fd_ = -1;
      throw;
    }
    if (!locked) {
      ::close(fd_);
      fd_ = -1;
      throw RunError(kPermissionDenied, path_ + " stayed locked by another program (a door adding a record, or "
                                                "another havensort) for " +
                                            std::to_string(kLockWaitMs / 1000) +
                                            " seconds; the file was left as it was");
    }
    struct stat named;
    if (::fstat(fd_, &stat_) != 0) ThrowErrno(errno, path_);
    if (::stat(path_.c_str(), &named) == 0 && named.st_dev == stat_.st_dev &&
        named.st_ino == stat_.st_ino)
      break;
    ::close(fd_);
    fd_ = -1;
    if (attempt > 1000) throw RunError(kPathFileAccessError, path_ + " keeps changing");
  }

  // Rewrite the file itself, not a symbolic link to it.
  char real[PATH_MAX];
  target_ = ::realpath(path_.c_str(), real) ? std::string(real) : path_;
  directory_ = DirectoryOf(target_);
  RemoveLeftovers(directory_);

  // Appends wait for the lock and cut a file back only under it, so the
  // file keeps this size while it is mapped.
  size_ = static_cast<size_t>(stat_.st_size);
  if (size_ > 0) {
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED) {
      int err = errno;
      ::close(fd_);
      fd_ = -1;
      ThrowErrno(err, path_);
    }
    bytes_ = static_cast<const char*>(mapped);
    // Populated: the file's pages are put in place at once, not one fault
    // at a time.
    PopulateInParts(bytes_, size_);
  }
}

LockedDatabase::~LockedDatabase() {
  Unmap();
  if (fd_ >= 0) ::close(fd_);
}

void LockedDatabase::SetContentsAside(size_t bytes) {
  if (!bytes_ || asideFrom_ < size_) return;
  // The last pages, from a page's start.
  constexpr size_t kPage = 4096;
  asideFrom_ = bytes >= size_ ? 0 : (size_ - bytes) / kPage * kPage;
  ::madvise(const_cast<char*>(bytes_) + asideFrom_, size_ - asideFrom_, MADV_DONTNEED);
}

void LockedDatabase::TakeContentsBack() {
  if (!bytes_ || asideFrom_ >= size_) return;
  PopulateInParts(bytes_ + asideFrom_, size_ - asideFrom_);
  asideFrom_ = SIZE_MAX;
}

void LockedDatabase::Unmap() {
  if (bytes_) ::munmap(const_cast<char*>(bytes_), size_);
  bytes_ = nullptr;
  size_ = 0;
}

void LockedDatabase::Replace(const std::function<void(int fd, BackgroundFlush& flush)>& writeAll) {
  const DirectoryFd directory(directory_);
  std::string temporary = directory_ + "/" + kRewritePrefix + "XXXXXX";
  int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) ThrowErrno(errno, directory_);
  std::thread forget;
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } joiner{forget};
  try {
    // Door sessions may run as another user than the sysop: keep the old
    // owner where allowed, and the old mode.
    if (::fchown(out, stat_.st_uid, stat_.st_gid) != 0) {
      // Not allowed for an ordinary user; the mode still applies.
    }
    if (::fchmod(out, stat_.st_mode & 07777) != 0) ThrowErrno(errno, temporary);
    {
      BackgroundFlush flush(out, directory.fd);
      writeAll(out, flush);
      if (const int err = flush.Finish()) ThrowErrno(err, temporary);
    }
    // The old file's cached pages go when it is deleted, which takes a
    // while for a big file: let them go now, while the disk syncs the new
    // one, rather than after the rename. Mapped pages would stay.
    Unmap();
    try {
      forget = std::thread([fd = fd_] { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
    } catch (const std::system_error&) {
      // Then they go at the close, as they would anyway.
    }
    if (::fsync(out) != 0) ThrowErrno(errno, temporary);
    int closed = ::close(out);
    out = -1;
    if (closed != 0 && errno != EINTR) ThrowErrno(errno, temporary);
    if (::rename(temporary.c_str(), target_.c_str()) != 0) ThrowErrno(errno, target_);
  } catch (...) {
    if (out >= 0) ::close(out);
    ::unlink(temporary.c_str());
    throw;
  }
  SyncDirectory(directory.fd, directory_);
}

}  // namespace freqhaven
