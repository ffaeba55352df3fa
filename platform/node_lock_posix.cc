#include "platform/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/retry_interrupted.h"
#include "common/run_error.h"
#include "platform/node_hint_posix.h"
#include "platform/node_register_posix.h"
#include "platform/same_file_posix.h"

namespace freqhaven::platform {
namespace {

// A lock file replaced under this door while it took the lock is taken
// again from its name this many times before its node is passed over.
constexpr int kReplacedTries = 10;

enum class Outcome { kTaken, kBusy, kSkipped, kReplaced };

std::string LockFileName(int node) { return kNodeLockPrefix + std::to_string(node) + kNodeLockSuffix; }

std::string KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Opened without following a symbolic link and without waiting (a FIFO
// opens at once): first as it is, which takes no lock on the directory,
// then made when missing. -1 with `why` set: no regular file is there.
int OpenLockFile(const std::string& name, std::string& why) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = RetryInterrupted([&] { return open(name.c_str(), kFlags); });
  if (fd < 0 && errno == ENOENT) fd = RetryInterrupted([&] { return open(name.c_str(), kFlags | O_CREAT, 0666); });
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat st;
  // ELOOP: a symbolic link; EISDIR: a directory (made-when-missing opens);
  // ENXIO: a socket. A dangling link fails the same way and makes nothing.
  if (error == ELOOP || error == EISDIR || error == ENXIO) {
    why = lstat(name.c_str(), &st) == 0 ? KindOf(st.st_mode) : std::string(std::strerror(error));
    return -1;
  }
  const int number = error == EACCES || error == EPERM ? kPermissionDenied : kPathFileAccessError;
  throw RunError(number, name + ": " + std::strerror(error));
}

Outcome TryNode(const std::string& name, int node, NodeRegister& nodeRegister, std::string& why) {
  const int fd = OpenLockFile(name, why);
  if (fd < 0) return Outcome::kSkipped;
  // A busy node costs the open, the refused lock and the close, no more:
  // a burst of callers passes over every node taken before theirs.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK || error == EINTR) return Outcome::kBusy;
    throw RunError(kPathFileAccessError, name + ": " + std::strerror(error));
  }
  struct stat opened, named;
  if (fstat(fd, &opened) != 0) {
    const int error = errno;
    close(fd);
    throw RunError(kPathFileAccessError, name + ": " + std::strerror(error));
  }
  if (!S_ISREG(opened.st_mode)) {
    why = KindOf(opened.st_mode);
    close(fd);
    return Outcome::kSkipped;
  }
  // The file locked must still be the one the name leads to: one removed
  // or replaced meanwhile may be another caller's node by now.
  if (fstatat(AT_FDCWD, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) {
    close(fd);
    return Outcome::kReplaced;
  }
  if (!nodeRegister.Claim(node)) {
    close(fd);
    return Outcome::kBusy;
  }
  return Outcome::kTaken;  // held until the process ends
}

}  // namespace

NodeChoice TakeFreeNode(int nodes) {
  NodeChoice choice;
  NodeHint hint;
  NodeRegister nodeRegister;
  for (int node = 1; node <= nodes; ++node) {
    const NodeHint::Look look = hint.Hold(node);
    if (look == NodeHint::Look::kTaken) continue;
    const std::string name = LockFileName(node);
    std::string why;
    Outcome outcome = Outcome::kReplaced;
    for (int attempt = 0; attempt < kReplacedTries && outcome == Outcome::kReplaced; ++attempt)
      outcome = TryNode(name, node, nodeRegister, why);
    if (outcome == Outcome::kTaken) {
      hint.ClearNote(node);
      hint.Keep();
      nodeRegister.Keep();
      choice.node = node;
      return choice;
    }
    if (look == NodeHint::Look::kHeld) hint.Release(node);
    if (outcome == Outcome::kSkipped && hint.FirstToNote(node)) choice.skipped.push_back({name, why});
  }
  return choice;
}

}  // namespace freqhaven::platform
