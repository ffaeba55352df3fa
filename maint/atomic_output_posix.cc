/*
 * Builds the new contents in a hidden temporary beside the target, so the closing rename stays
 * within one directory. The target's kind is checked first; then the temporary gets its mode, is
 * filled by the caller's function, synced and closed. A failure along the way removes the
 * temporary and is thrown on to the caller.
 */
#include "maint/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/run_error.h"

namespace freqhaven {

void WriteFileAtomically(const std::string& path, const std::function<void(int fd)>& writeAll) {
  struct stat st;
  // A symbolic link passes here and is judged by its target in the next check; a missing path
  // passes both.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw RunError(kPermissionDenied, path + ": no regular file");
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw RunError(kPermissionDenied, path + ": no regular file");

  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = directory + "." + base + ".havenexport-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, path);
  temporary = name.data();
  try {
    // The umask can be read only by setting it, so it is put back at once. With 022, the mode
    // becomes 0644 instead of mkostemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) ThrowErrno(errno, path);
    writeAll(fd);
    if (::fsync(fd) != 0) ThrowErrno(errno, path);
    if (::close(fd) != 0) {
      const int err = errno;
      ::unlink(temporary.c_str());
      ThrowErrno(err, path);
    }
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    ThrowErrno(err, path);
  }
}

}  // namespace freqhaven
