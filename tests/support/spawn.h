// Other programs started by tests, and what a test may learn of processes.
// Every wait has a guard: a child that does not end is killed, so a test
// never hangs (the guard is no measure of speed).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace freqhaven::testing {

inline constexpr int kDevNull = -1;  // a standard stream on /dev/null
inline constexpr int kInherit = -2;  // a standard stream shared with the test

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it holds a slash
  std::string workDir{};          // empty: the test's own
  // Added to (or replacing in) the test's environment.
  std::vector<std::pair<std::string, std::string>> env{};
  // Standard input, output and error: a descriptor, kDevNull or kInherit.
  int in = kDevNull, out = kDevNull, err = kDevNull;
  // When set, standard output or error go to this file instead (created,
  // emptied first unless `appendFiles`); one file may take both.
  std::string outFile{}, errFile{};
  bool appendFiles = false;
  bool newSession = false;   // the child leads a session of its own
  rlim_t fileSizeLimit = 0;  // RLIMIT_FSIZE for the child; 0: unchanged
};

// Starts the program; throws when it cannot fork. A program that cannot be
// run exits with 127.
pid_t Spawn(const SpawnOptions& options);

// The wait status of child `pid`; -1 when it had to be killed because it
// was still running after `guardMs`.
int WaitGuarded(pid_t pid, int guardMs = 10000);

// The state letter of process `pid` (R, S, Z, ...); 0 when it is gone.
char ProcessState(pid_t pid);

// Processes still alive in session `sid` (the door runs in its own).
std::vector<pid_t> SessionProcesses(pid_t sid);

// Hands each chunk read from `fd` to `take` until `stop` is set or `fd`
// ends; looks at `stop` at least every 20 ms. For the reading thread of a
// test that passes a child's bytes on.
void ReadChunksUntil(int fd, const std::atomic<bool>& stop, const std::function<void(std::string_view)>& take);

}  // namespace freqhaven::testing
