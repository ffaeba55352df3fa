/*
 * Compares the numbers stat gives for two files; the descriptor form fills both structs with fstat
 * and passes them to the other.
 */
#include "platform/same_file_posix.h"

namespace freqhaven::platform {

bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(int fdA, int fdB) {
  struct stat a, b;
  if (fdA < 0 || fdB < 0 || fstat(fdA, &a) != 0 || fstat(fdB, &b) != 0) return false;
  return SameFile(a, b);
}

}  // namespace freqhaven::platform
