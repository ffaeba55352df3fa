// The foreground of a controlling terminal lent to a child's process
// group. On a terminal that is a session's controlling terminal (the
// caller's line under sshd, telnetd or any forkpty host), only the
// foreground group may set it up or read it: a child in a group of its own
// that does either from the background is stopped by SIGTTOU or SIGTTIN.
#pragma once

#include <signal.h>

namespace freqhaven::platform {

// Whether `fd` is this process's controlling terminal with its process
// group in the foreground: the terminal a child's group must be handed.
bool HoldsForeground(int fd);

// While the loan lasts, SIGTTOU is ignored (so that this process, out of
// the foreground, may still flush the terminal, send its cancel and take
// the foreground back); when it goes, the foreground is this process's
// group again and SIGTTOU as it was. The child's group takes the
// foreground with ChildStart::foregroundOf. Inactive on any `fd` that
// HoldsForeground does not hold.
class ForegroundLoan {
 public:
  explicit ForegroundLoan(int fd);
  ~ForegroundLoan();
  ForegroundLoan(const ForegroundLoan&) = delete;
  ForegroundLoan& operator=(const ForegroundLoan&) = delete;
  // The terminal to hand to the child, or -1.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  struct sigaction saved_ {};
};

}  // namespace freqhaven::platform
