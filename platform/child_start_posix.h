// Starting a child program, the one way the door and dsz do it: its
// argument words, its environment and where its standard streams go are
// all made before the fork, so that the child only places descriptors and
// runs the program. Waiting for it is the caller's, apart from starting.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/program_search.h"

namespace freqhaven::platform {

struct ChildStart {
  // argv[0] is the program's path; with `searchPath`, a name without a
  // slash is looked up on PATH first.
  std::vector<std::string> argv;
  bool searchPath = false;
  // The child's standard input, output and error; -1 is /dev/null.
  int in = -1, out = -1, err = -1;
  // The child's standard input and output blocking, whatever the parent
  // left on their (shared) open files.
  bool blockingStreams = false;
  // Variables added to or replaced in the environment, and ones removed.
  std::vector<std::pair<std::string, std::string>> setEnv{};
  std::vector<std::string> unsetEnv{};
  // The leader of a process group of its own, so that ending the group
  // ends whatever it starts.
  bool newProcessGroup = false;
  // With `newProcessGroup`: the controlling terminal whose foreground the
  // child's group takes before the program runs (a ForegroundLoan's), or
  // -1. Child and parent both set it, so the program never runs without.
  int foregroundOf = -1;
  // Killed when the parent dies, instead of outliving it.
  bool dieWithParent = false;
};

// Starts the child with every signal at its default and none blocked, and
// no descriptor of the parent's but its three streams. Returns its pid, or
// -1 with `error` set when it could not be started (the program cannot be
// found or run: nothing is left to wait for then).
pid_t StartChild(const ChildStart& start, std::string& error);

}  // namespace freqhaven::platform
