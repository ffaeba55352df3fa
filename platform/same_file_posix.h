// Whether two names lead to one file: the same terminal or device (by its
// device number, however it was reached), or the same inode.
#pragma once

#include <sys/stat.h>

namespace freqhaven::platform {

bool SameFile(const struct stat& a, const struct stat& b);
// False when either descriptor is negative or cannot be looked at.
bool SameFile(int fdA, int fdB);

}  // namespace freqhaven::platform
