#pragma once

#include <cerrno>

namespace freqhaven {

// Makes `call` (a system call that returns a negative value on failure)
// again for as long as a signal interrupts it (EINTR), and returns its first
// other result, with errno as the call left it. Not for close(), which must
// never be repeated, nor for a wait that has to look at its signals.
template <typename Call>
auto RetryInterrupted(Call&& call) {
  for (;;) {
    auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace freqhaven
