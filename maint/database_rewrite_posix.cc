#include "maint/database_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/run_error.h"

namespace freqhaven {
namespace {

int OpenExisting(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowErrno(errno, path);
  return fd;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, directory);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; the rename stands anyway.
  if (rc != 0 && err != EINVAL && err != EROFS) ThrowErrno(err, directory);
}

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

}  // namespace

void WriteAll(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, what);
    if (n == 0) ThrowErrno(ENOSPC, what);
    data.remove_prefix(n);
  }
}

LockedDatabase::LockedDatabase(const std::string& path) : path_(path) {
  // Another run may rename a new file into place while this one waits for
  // the lock: hold the lock on the file that is at the path.
  for (int attempt = 0;; ++attempt) {
    fd_ = OpenExisting(path_);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowErrno(err, path_);
      }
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

  // Appends wait for the lock, so the size cannot grow; read to the end
  // all the same.
  bytes_.resize(static_cast<size_t>(stat_.st_size) + 1);
  for (;;) {
    if (size_ == bytes_.size()) bytes_.resize(bytes_.size() * 2);
    ssize_t n = ::read(fd_, bytes_.data() + size_, bytes_.size() - size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, path_);
    if (n == 0) break;
    size_ += n;
  }
}

LockedDatabase::~LockedDatabase() {
  if (fd_ >= 0) ::close(fd_);
}

void LockedDatabase::Replace(const std::function<void(int fd)>& writeAll) {
  std::string temporary = directory_ + "/" + kRewritePrefix + "XXXXXX";
  int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) ThrowErrno(errno, directory_);
  // The old file's cached pages go when it is deleted, which takes a while
  // for a big file: let them go now, while the new file is written and
  // synced, rather than after the rename.
  std::thread forget;
  try {
    forget = std::thread([fd = fd_] { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
  } catch (const std::system_error&) {
    // Then they go at the close, as they would anyway.
  }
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
    writeAll(out);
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
  SyncDirectory(directory_);
}

}  // namespace freqhaven
