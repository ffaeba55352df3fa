// dsz's exit statuses of its own, as the door reads them; beside them sz's
// own status passes through (its exit code, or 128 and its signal).
#pragma once

namespace freqhaven {

enum class DszStatus : int {
  kSent = 0,       // the file went (or sz said so)
  kFailed = 1,     // dsz could not set the line up, or a signal ended it
  kUsage = 2,      // wrong words on dsz's command line
  kAbandoned = 3,  // dsz ended a transfer that did not go: no answer, or a still line
  kSzStopped = 4,  // sz was stopped (job control, SIGSTOP) and ended at once
  kNoSz = 127,     // sz could not be found or run
};

constexpr int StatusCode(DszStatus status) { return static_cast<int>(status); }

}  // namespace freqhaven
