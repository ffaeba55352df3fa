#include "platform/program_runner_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/child_stop_posix.h"
#include "platform/signal_state_posix.h"

namespace freqhaven::platform {
namespace {

int Status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

void PosixProgramRunner::StopChild() {
  if (child_ <= 0) return;
  StopChildProcess(child_, termGraceMs);
  child_ = -1;
}

int PosixProgramRunner::Run(const std::vector<std::string>& argv, int stderrFd, std::string& error) {
  if (argv.empty()) {
    error = "no program";
    return -1;
  }
  line_.Flush();
  int in = line_.inFd() >= 0 ? line_.inFd() : open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = line_.outFd() >= 0 ? line_.outFd() : open("/dev/null", O_WRONLY | O_CLOEXEC);
  int err = stderrFd >= 0 ? stderrFd : open("/dev/null", O_WRONLY | O_CLOEXEC);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    error = std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    // Above 2 first, so that placing one cannot clobber another.
    int i = fcntl(in, F_DUPFD, 10), o = fcntl(out, F_DUPFD, 10), e = fcntl(err, F_DUPFD, 10);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (int fd : {0, 1}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report[1]) close(fd);
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGHUP, SIGTERM, SIGCHLD, SIGINT}) sigaction(sig, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The protocol driver speaks telnet on the line exactly when the door does.
    if (line_.telnet()) {
      setenv("FREQHAVEN_DSZ_TELNET", "1", 1);
    } else {
      unsetenv("FREQHAVEN_DSZ_TELNET");
    }
    execv(args[0], args.data());
    int e2 = errno;
    (void)!write(report[1], &e2, sizeof e2);
    _exit(127);
  }
  close(report[1]);
  if (line_.inFd() < 0) close(in);
  if (line_.outFd() < 0) close(out);
  if (stderrFd < 0) close(err);
  int childErrno = 0;
  ssize_t got;
  do got = read(report[0], &childErrno, sizeof childErrno);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == sizeof childErrno) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    line_.ResumeNonBlocking();
    error = std::strerror(childErrno);
    return -1;
  }
  child_ = pid;

  int raw = 0;
  for (;;) {
    pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    bool hangup = HangupSignalled();
    pollfd p[2];
    int n = 0;
    if (SignalWakeFd() >= 0) p[n++] = {SignalWakeFd(), POLLIN, 0};
    int lineAt = -1;
    if (line_.inFd() >= 0) {
      lineAt = n;
      p[n++] = {line_.inFd(), 0, 0};  // only hang-ups, the child reads the data
    }
    if (!hangup) {
      poll(p, n, line_.hasModemLines() ? 500 : 1000);
      DrainSignalWake();
      hangup = HangupSignalled() || (lineAt >= 0 && (p[lineAt].revents & (POLLHUP | POLLERR)));
      if (!hangup && line_.hasModemLines()) {
        try {
          line_.CheckCarrier();
        } catch (const CarrierLost&) {
          hangup = true;
        }
      }
    }
    if (hangup) {
      StopChild();
      throw CarrierLost();
    }
  }
  child_ = -1;
  line_.ResumeNonBlocking();
  // The child may have written on the sysop's terminal.
  console_.Invalidate();
  return Status(raw);
}

}  // namespace freqhaven::platform
