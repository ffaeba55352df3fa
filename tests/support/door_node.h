// The door in a node directory, for the whole-program tests: the directory
// with its database, configuration and drop file, the door started in it,
// typing as a caller does, and havensort run beside it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {

// The door's pause, as it reaches the caller's line.
inline const std::string kPressReturn = "H i t   R e t u r n   T o   C o n t i n u e ";

// The lines of freqhaven.cfg.
struct NodeConfiguration {
  std::string sysopFirstName = "Pat", sysopLastName = "Sysop";
  std::string bbsType = "QBBS", bbsName = "The Scanner Shack";
  std::string dropFile = "DORINFO1.DEF", port = "COM1";
  std::string phone = "555-0100";  // empty: no phone line
};

// What a node directory holds besides its database.
struct NodeSetup {
  std::string databaseName = "FREQHAVEN.DAT";
  // freqhaven.cfg; none when not `configured`.
  bool configured = true;
  NodeConfiguration configuration{};
  // A DORINFO1.DEF of a remote caller (John Smith) on the configured port,
  // with ANSI graphics `graphics`; none when not `remoteCaller`.
  bool remoteCaller = true;
  int graphics = 1;
};

struct NodeDirectory : ScratchDirectory {
  // `database`: the bytes of the database file.
  explicit NodeDirectory(const std::string& database, const NodeSetup& setup = {});
  // Writes freqhaven.cfg anew.
  void Configure(const NodeConfiguration& configuration);
  std::string Database() const { return ReadFile(File(databaseName)); }
  std::string databaseName;
};

// How the door is started in a node.
struct DoorStart {
  enum class Line {
    // The caller's line is a second pty; the sysop's terminal is standard
    // input and output (stderr goes to stderr.txt in the node).
    kSecondPty,
    // The caller's line is standard input and output (no sysop's terminal).
    kStdio,
  };
  Line line = Line::kSecondPty;
  int port = 1;  // the FREQHAVEN_COMn that leads to the line
  std::vector<std::string> args{};
  std::vector<std::pair<std::string, std::string>> env{};
};

// The door started in `node` as `start` says.
PtyOptions DoorOptions(const NodeDirectory& node, DoorStart start = {});

// Types `keys` one key at a time, as by hand, waiting for each printable
// key's echo; then waits for `needle`. A failure on a time-out.
// The failure's message ends with the last of the output.
::testing::AssertionResult Answer(PtyProgram& door, const std::string& keys, const std::string& needle,
                                  int timeoutMs = 5000);

// havensort started in `dir` with its standard streams on /dev/null.
pid_t StartHavensort(const std::string& dir);

// One record line of the database.
std::string RecordLine(const std::string& frequency, const std::string& description);

}  // namespace freqhaven::testing
