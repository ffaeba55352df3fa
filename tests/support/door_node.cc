#include "tests/support/door_node.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
    if (session == sid && state != 'Z' && state != 'X') found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

pid_t StartHavensort(const std::string& dir) {
  const std::string program = BuildDir() + "/maint/havensort";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int WaitStatus(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

std::string RecordLine(const std::string& frequency, const std::string& description) {
  return "\"" + frequency + "\",\"" + description + "\"\r\n";
}

}  // namespace freqhaven::testing
