#include "platform/child_start_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/retry_interrupted.h"

extern char** environ;

namespace freqhaven::platform {
namespace {

// The environment as the child gets it, made before the fork.
std::vector<std::string> ChildEnvironment(const ChildStart& start) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view kv = *e;
    const std::string_view key = kv.substr(0, kv.find('='));
    bool dropped = false;
    for (const auto& [k, v] : start.setEnv) dropped |= key == k;
    for (const std::string& k : start.unsetEnv) dropped |= key == k;
    if (!dropped) env.emplace_back(kv);
  }
  for (const auto& [k, v] : start.setEnv) env.push_back(k + "=" + v);
  return env;
}

// Every descriptor above the standard streams but `keep` (above them too)
// closes, however high the limit on open files lets them go: two calls
// where a loop over a limit of thousands made a start cost milliseconds.
// Safe between fork and exec.
void CloseOtherDescriptors(int keep) {
  const bool below = keep == 3 || close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0;
  if (below && close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0) return;
  // A kernel without close_range: as far as the limit goes.
  rlimit limit{};
  const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? limit.rlim_cur
                         : 65536;
  for (rlim_t fd = 3; fd < top; ++fd)
    if (static_cast<int>(fd) != keep) close(static_cast<int>(fd));
}

// The child's side, between fork and exec: only calls that are safe there.
[[noreturn]] void RunChild(const ChildStart& start, int in, int out, int err, int report, pid_t parent,
                           const char* path, char* const* argv, char* const* envp) {
  if (start.newProcessGroup) setpgid(0, 0);
  if (start.newProcessGroup && start.foregroundOf >= 0) {
    // Out of the foreground now: only with SIGTTOU ignored may it take it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, nullptr);
    tcsetpgrp(start.foregroundOf, getpid());
  }
  if (start.dieWithParent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(128 + SIGKILL);
  }
  // Above the report pipe and the standard streams first, so that placing
  // one cannot clobber another.
  const int floor = report + 1 > 10 ? report + 1 : 10;
  const int i = fcntl(in, F_DUPFD, floor), o = fcntl(out, F_DUPFD, floor), e = fcntl(err, F_DUPFD, floor);
  dup2(i, 0);
  dup2(o, 1);
  dup2(e, 2);
  if (start.blockingStreams)
    for (int fd : {0, 1}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  CloseOtherDescriptors(report);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int sig : {SIGPIPE, SIGHUP, SIGTERM, SIGCHLD, SIGINT, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP})
    sigaction(sig, &sa, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, argv, envp);
  const int failed = errno;
  (void)!write(report, &failed, sizeof failed);
  _exit(127);
}

}  // namespace

pid_t StartChild(const ChildStart& start, std::string& error) {
  if (start.argv.empty()) {
    error = "no program";
    return -1;
  }
  std::string path = start.argv[0];
  if (start.searchPath && path.find('/') == std::string::npos) path = FindOnPath(path);
  if (path.empty()) {
    error = std::strerror(ENOENT);
    return -1;
  }
  std::vector<std::string> args = start.argv, env = ChildEnvironment(start);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (null < 0 || pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    if (null >= 0) close(null);
    return -1;
  }
  if (report[1] < 3) {  // never where a standard stream goes
    const int moved = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
    close(report[1]);
    report[1] = moved;
  }
  auto stream = [null](int fd) { return fd >= 0 ? fd : null; };
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    RunChild(start, stream(start.in), stream(start.out), stream(start.err), report[1], parent, path.c_str(),
             argv.data(), envp.data());
  }
  const int forkErrno = errno;
  close(report[1]);
  close(null);
  if (pid < 0) {
    close(report[0]);
    error = std::strerror(forkErrno);
    return -1;
  }
  // As the child does: whichever runs first, the group is there at once.
  if (start.newProcessGroup) setpgid(pid, pid);
  if (start.newProcessGroup && start.foregroundOf >= 0) {
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &saved);
    tcsetpgrp(start.foregroundOf, pid);
    sigaction(SIGTTOU, &saved, nullptr);
  }
  int childErrno = 0;
  const ssize_t got = RetryInterrupted([&] { return read(report[0], &childErrno, sizeof childErrno); });
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childErrno)) {
    RetryInterrupted([&] { return waitpid(pid, nullptr, 0); });
    error = std::strerror(childErrno);
    return -1;
  }
  return pid;
}

}  // namespace freqhaven::platform
