/*
 * Sets up, drives and checks on a door under test. A NodeDirectory writes the configuration, drop
 * file and database into a fresh temporary directory; DoorOptions turns it into launch settings,
 * and Answer then types at the running door. The directory goes with its object, so declare the
 * node before the door that runs in it.
 */
#include "tests/reliability_door.h"

#include <dirent.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace freqhaven::testing {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // door starts.
  std::ofstream(path, std::ios::binary) << bytes;
}

NodeDirectory::NodeDirectory(const std::string& database) {
  char name[] = "/tmp/freqhaven-reliability-XXXXXX";
  path = mkdtemp(name);
  // The seventh line is the flow control setting, 0 here; the XOFF test rewrites it as 1.
  WriteFileBytes(File("freqhaven.cfg"), "Pat\nSysop\nQBBS\nThe Scanner Shack\nDORINFO1.DEF\nCOM1\n0\n555-0100\n");
  WriteFileBytes(File("DORINFO1.DEF"),
                 "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nSMITH\r\n"
                 "SPRINGFIELD\r\n1\r\n30\r\n45\r\n");
  WriteFileBytes(File("FREQHAVEN.DAT"), database);
}

NodeDirectory::~NodeDirectory() {
  // With an error code, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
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
    // Taken anew for each key, so in "11" the first echo cannot pass for the second.
    const size_t before = door.output().size();
    door.Write(std::string(1, key));
    if (static_cast<unsigned char>(key) >= 32) {
      const char echo = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
      if (!door.ReadUntil(std::string(1, echo), 5000, before)) return false;
    }
  }
  return door.ReadUntil(needle, timeoutMs, from);
}

std::vector<pid_t> SessionProcesses(pid_t sid) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end || pid <= 0) continue;
    // Read without streams: a process that ends meanwhile fails the read.
    std::string stat;
    if (std::FILE* f = std::fopen(("/proc/" + std::string(e->d_name) + "/stat").c_str(), "r")) {
      char buf[1024];
      size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      stat.assign(buf, n);
      std::fclose(f);
    }
    // pid (comm) state ppid pgrp session ...; comm may hold blanks.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) != 4) continue;
    // Zombies have already ended and only await reaping, so they don't count.
    if (session == sid && state != 'Z' && state != 'X') found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

// The size test keeps the unsigned subtraction from wrapping on short text.
std::string Tail(const std::string& text, size_t n) { return text.size() > n ? text.substr(text.size() - n) : text; }

std::string RecordLine(const std::string& frequency, const std::string& description) {
  return "\"" + frequency + "\",\"" + description + "\"\r\n";
}

}  // namespace freqhaven::testing
