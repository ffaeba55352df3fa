// Small pieces the door's whole-program tests share: a node directory with
// a configuration and a drop file for a remote caller, the door started on
// it with the caller's line and the sysop's terminal on two pseudo-terminals,
// typing as a caller does, havensort run beside it, and a look at what a
// session left running.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/pty_program.h"
#include "tests/test_files.h"

namespace freqhaven::testing {

// The door's pause, as it reaches the caller's line.
inline const std::string kPressReturn = "H i t   R e t u r n   T o   C o n t i n u e ";

struct NodeDirectory : ScratchDirectory {
  // `database`: the bytes of FREQHAVEN.DAT.
  explicit NodeDirectory(const std::string& database);
  std::string Database() const { return ReadFile(File("FREQHAVEN.DAT")); }
};

// The door for a remote caller on port 1 (a second pty) with the sysop's
// terminal on standard input and output.
PtyOptions DoorOptions(const NodeDirectory& node,
                       std::vector<std::pair<std::string, std::string>> env = {});

// Types `keys` one key at a time, as by hand, waiting for each printable
// key's echo; then waits for `needle`. False on a time-out.
bool Answer(PtyProgram& door, const std::string& keys, const std::string& needle, int timeoutMs = 5000);

// Processes still alive in session `sid` (the door runs in its own).
std::vector<pid_t> SessionProcesses(pid_t sid);

// havensort started in `dir` with its standard streams on /dev/null.
pid_t StartHavensort(const std::string& dir);
// The wait status of child `pid` once it has ended.
int WaitStatus(pid_t pid);

// One record line of the database.
std::string RecordLine(const std::string& frequency, const std::string& description);

}  // namespace freqhaven::testing
