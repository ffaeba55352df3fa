/*
 * Starts child programs with fork and exec, waits for them under a time limit, and reads process
 * facts from /proc. The pid Spawn returns must be reaped, which WaitGuarded does; until then an
 * ended child still has a state, Z, for ProcessState, while SessionProcesses leaves it out. Both
 * parse the text from StatLine, counting from its last ')'. ReadChunksUntil stands apart and
 * relays a descriptor's bytes to a callback.
 */
#include "tests/support/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "common/retry_interrupted.h"

extern char** environ;

namespace freqhaven::testing {
namespace {

int OpenOutput(const std::string& path, bool append) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  return fd;
}

// Moves `fd` to 100 or above, so placing one stream cannot clobber another.
int High(int fd) { return fd < 0 ? fd : fcntl(fd, F_DUPFD, 100); }

// The /proc/PID/stat line: pid (comm) state ppid pgrp session ...
std::string StatLine(const std::string& pid) {
  // Read without streams: a process that ends meanwhile fails the read.
  std::string stat;
  if (std::FILE* f = std::fopen(("/proc/" + pid + "/stat").c_str(), "r")) {
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    stat.assign(buf, n);
    std::fclose(f);
  }
  return stat;
}

}  // namespace

pid_t Spawn(const SpawnOptions& o) {
  // Everything the child needs is made before the fork: the test may have
  // threads, and a forked child of a threaded program must not allocate.
  std::vector<std::string> envStrings;
  // A key set in o.env drops the inherited entry: with PATH=/bin inherited and PATH=/x given, the
  // child gets PATH=/x alone.
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    bool replaced = false;
    for (const auto& [k, v] : o.env) replaced |= k == key;
    if (!replaced) envStrings.push_back(kv);
  }
  for (const auto& [k, v] : o.env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers lead into envStrings, which must not change from here until the exec.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = o.argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  int outFile = -1, errFile = -1;
  if (!o.outFile.empty()) outFile = OpenOutput(o.outFile, o.appendFiles);
  // One file named for both streams is opened once, so both share one offset and neither
  // overwrites the other's text.
  if (!o.errFile.empty()) errFile = o.errFile == o.outFile ? outFile : OpenOutput(o.errFile, o.appendFiles);
  auto pick = [&](int fd, int file, int standard) { return file >= 0 ? file : fd == kDevNull ? null : fd == kInherit ? standard : fd; };
  const int in = pick(o.in, -1, 0), out = pick(o.out, outFile, 1), err = pick(o.err, errFile, 2);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    if (o.newSession) setsid();
    // All three copies come before the first dup2: with in = 5 and out = 0, dup2(5, 0) would
    // otherwise replace the descriptor meant for output.
    const int i = High(in), w = High(out), e = High(err);
    dup2(i, 0);
    dup2(w, 1);
    dup2(e, 2);
    if (o.fileSizeLimit) {
      rlimit r{o.fileSizeLimit, o.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    // _exit skips the exit handlers and stdio flushes copied from the test, which must not run
    // twice.
    if (!o.workDir.empty() && chdir(o.workDir.c_str()) != 0) _exit(126);
    // The lookup uses the test's own PATH, not one given in o.env.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Only what was opened here is closed; descriptors passed in `o` stay with the caller.
  close(null);
  if (outFile >= 0) close(outFile);
  if (errFile >= 0 && errFile != outFile) close(errFile);
  return pid;
}

// Polls, since waitpid has no timeout. The child is looked at before the clock, so one that has
// already ended gives its status even with guardMs 0.
int WaitGuarded(pid_t pid, int guardMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  int status = 0;
  for (;;) {
    const pid_t r = RetryInterrupted([&] { return waitpid(pid, &status, WNOHANG); });
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Reaps the killed child so that no zombie stays behind.
  RetryInterrupted([&] { return waitpid(pid, &status, 0); });
  return -1;
}

char ProcessState(pid_t pid) {
  const std::string line = StatLine(std::to_string(pid));
  if (line.empty()) return 0;  // gone
  const size_t paren = line.rfind(')');
  // In "7 (a b) S 1" the last ')' is at 6 and the state at 8.
  return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

std::vector<pid_t> SessionProcesses(pid_t sid) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* e = readdir(proc)) {
    char* end;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Skips names that are not numbers, such as "self", where strtol stops before the end.
    if (*end || pid <= 0) continue;
    const std::string stat = StatLine(e->d_name);
    // comm may hold blanks: the fields start after the last ')'.
    const size_t close = stat.rfind(')');
    // A process that ended since readdir gives an empty line and is skipped here.
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) != 4) continue;
    if (session == sid && state != 'Z' && state != 'X') found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

void ReadChunksUntil(int fd, const std::atomic<bool>& stop, const std::function<void(std::string_view)>& take) {
  char buffer[8192];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    // The view points into `buffer`, which the next read overwrites, so `take` must copy what it
    // keeps.
    take(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

}  // namespace freqhaven::testing
