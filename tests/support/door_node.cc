/*
 * Lays out a node directory on disk, builds the options that start the door in it, and types at
 * the running door. The constructor writes the configuration, the drop file and the database, so
 * the node is complete before DoorOptions points a door at it. Answer then drives that door
 * through its output, one key at a time.
 */
#include "tests/support/door_node.h"

namespace freqhaven::testing {

NodeDirectory::NodeDirectory(const std::string& database, const NodeSetup& setup)
    : ScratchDirectory("freqhaven-node"), databaseName(setup.databaseName) {
  if (setup.configured) Configure(setup.configuration);
  if (setup.remoteCaller) {
    // Taken from the setup even when no freqhaven.cfg is written, so the drop file still names a
    // port.
    const std::string& port = setup.configuration.port;
    WriteFile(File("DORINFO1.DEF"), "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\n" + port +
                                        "\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\nSPRINGFIELD\r\n" +
                                        std::to_string(setup.graphics) + "\r\n30\r\n45\r\n");
  }
  WriteFile(File(databaseName), database);
}

void NodeDirectory::Configure(const NodeConfiguration& c) {
  std::string text = c.sysopFirstName + "\n" + c.sysopLastName + "\n" + c.bbsType + "\n" + c.bbsName + "\n" +
                     c.dropFile + "\n" + c.port + "\n0\n";
  // An empty phone adds no line at all, not a blank one: the file then ends with the "0".
  if (!c.phone.empty()) text += c.phone + "\n";
  WriteFile(File("freqhaven.cfg"), text);
}

PtyOptions DoorOptions(const NodeDirectory& node, DoorStart start) {
  const std::string port = "FREQHAVEN_COM" + std::to_string(start.port);
  if (start.line == DoorStart::Line::kStdio) {
    start.env.emplace_back(port, "stdio");
    return {.path = BuildDir() + "/door/freqhaven",
            .args = std::move(start.args),
            .env = std::move(start.env),
            .workDir = node.path};
  }
  start.env.emplace_back(port, "{LINE}");
  return {.path = BuildDir() + "/door/freqhaven",
          .args = std::move(start.args),
          .env = std::move(start.env),
          .workDir = node.path,
          .line = PtyOptions::LineKind::kSecondPty,
          .stderrFile = node.File("stderr.txt")};
}

::testing::AssertionResult Answer(PtyProgram& door, const std::string& keys, const std::string& needle,
                                  int timeoutMs) {
  // Marked before the first key, so a needle that arrives while keys are still being echoed
  // counts, and one from an earlier prompt does not.
  const size_t from = door.output().size();
  for (char key : keys) {
    const size_t before = door.output().size();
    door.Write(std::string(1, key));
    // Control keys such as Return (13) are sent without waiting for an echo. The cast keeps bytes
    // from 128 up among the printable ones where char is signed.
    if (static_cast<unsigned char>(key) >= 32) {
      // Letters are expected back in upper case: 'y' (121) waits for 'Y' (121 - 97 + 65 = 89).
      const char echo = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
      // Each echo has its own 5 seconds; `timeoutMs` bounds only the final wait.
      if (auto echoed = door.ReadUntil(std::string(1, echo), 5000, before); !echoed)
        return ::testing::AssertionFailure() << "the echo of " << ::testing::PrintToString(key) << ": "
                                             << echoed.message();
    }
  }
  return door.ReadUntil(needle, timeoutMs, from);
}

pid_t StartHavensort(const std::string& dir) { return Spawn({.argv = {BuildDir() + "/maint/havensort"}, .workDir = dir}); }

// A quote inside either field is not escaped.
std::string RecordLine(const std::string& frequency, const std::string& description) {
  return "\"" + frequency + "\",\"" + description + "\"\r\n";
}

}  // namespace freqhaven::testing
