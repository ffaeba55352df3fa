#include "tests/support/door_node.h"

namespace freqhaven::testing {

NodeDirectory::NodeDirectory(const std::string& database) : ScratchDirectory("freqhaven-reliability") {
  WriteFile(File("freqhaven.cfg"), "Pat\nSysop\nQBBS\nThe Scanner Shack\nDORINFO1.DEF\nCOM1\n0\n555-0100\n");
  WriteFile(File("DORINFO1.DEF"),
            "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
            "SPRINGFIELD\r\n1\r\n30\r\n45\r\n");
  WriteFile(File("FREQHAVEN.DAT"), database);
}

PtyOptions DoorOptions(const NodeDirectory& node, std::vector<std::pair<std::string, std::string>> env) {
  env.emplace_back("FREQHAVEN_COM1", "{LINE}");
  return {.path = BuildDir() + "/door/freqhaven",
          .env = std::move(env),
          .workDir = node.path,
          .line = PtyOptions::LineKind::kSecondPty,
          .stderrFile = node.File("stderr.txt")};
}

bool Answer(PtyProgram& door, const std::string& keys, const std::string& needle, int timeoutMs) {
  const size_t from = door.output().size();
  for (char key : keys) {
    const size_t before = door.output().size();
    door.Write(std::string(1, key));
    if (static_cast<unsigned char>(key) >= 32) {
      const char echo = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
      if (!door.ReadUntil(std::string(1, echo), 5000, before)) return false;
    }
  }
  return door.ReadUntil(needle, timeoutMs, from);
}

pid_t StartHavensort(const std::string& dir) { return Spawn({.argv = {BuildDir() + "/maint/havensort"}, .workDir = dir}); }

std::string RecordLine(const std::string& frequency, const std::string& description) {
  return "\"" + frequency + "\",\"" + description + "\"\r\n";
}

}  // namespace freqhaven::testing
