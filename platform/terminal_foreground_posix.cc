/*
 * Checks whether this process holds a terminal's foreground and, if so, ignores SIGTTOU until the
 * loan ends.
 */
#include "platform/terminal_foreground_posix.h"

#include <termios.h>
#include <unistd.h>

namespace freqhaven::platform {

bool HoldsForeground(int fd) {
  return isatty(fd) && tcgetsid(fd) == getsid(0) && tcgetpgrp(fd) == getpgrp();
}

ForegroundLoan::ForegroundLoan(int fd) {
  if (!HoldsForeground(fd)) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGTTOU, &ignore, &saved_) == 0) fd_ = fd;
}

ForegroundLoan::~ForegroundLoan() {
  if (fd_ < 0) return;
  // Must come before SIGTTOU is restored: called from the background, tcsetpgrp could otherwise
  // stop this process.
  tcsetpgrp(fd_, getpgrp());
  sigaction(SIGTTOU, &saved_, nullptr);
}

}  // namespace freqhaven::platform
