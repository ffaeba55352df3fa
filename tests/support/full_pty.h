// For tests of a caller who reads nothing: fills the output of the
// pseudo-terminal whose master is `master`, so that the next write to its
// slave finds no room.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace freqhaven::testing {

// False when the slave cannot be opened or a write fails for another
// reason than a full buffer.
inline bool FillPty(int master) {
  int filler = open(ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (filler < 0) return false;
  std::string block(4096, 'x');
  // The pty moves bytes across in the background: full is when no room
  // comes back for a while.
  pollfd room{filler, POLLOUT, 0};
  bool full = true;
  do {
    while (write(filler, block.data(), block.size()) > 0) {
    }
    if (errno != EAGAIN) full = false;
  } while (full && poll(&room, 1, 200) > 0);
  close(filler);
  return full;
}

}  // namespace freqhaven::testing
