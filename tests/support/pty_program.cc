/*
 * Opens the pseudo-terminals or socket pair, forks and executes the program on them, then plays
 * the far side of those lines for a test. Output gathers in one buffer per channel, and Pump is
 * the one place that reads it; the waiting methods loop over Pump and test the whole buffer. When
 * the caller's line is the program's own stdin and stdout, both roles share a single channel,
 * which terminal() selects. Terminal settings are saved before a line is closed and when the exit
 * has been awaited, so they can still be asked for later.
 */
#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "common/retry_interrupted.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace freqhaven::testing {
namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads errno itself, so it has to be called before anything else can change it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Searches again from the start after each replacement, so it ends only because `line` does not
// itself contain the placeholder; 6 is the length of "{LINE}". With the line "fd:5", a value of
// "{LINE}" becomes "fd:5".
std::string Substitute(std::string value, const std::string& line) {
  for (size_t at; (at = value.find("{LINE}")) != std::string::npos;) value.replace(at, 6, line);
  return value;
}

// Moves `fd` to a number at or above 100, so dup2 to small targets cannot
// clobber another descriptor still to be placed.
int High(int fd) {
  if (fd < 0) return fd;
  // The copy does not carry the close-on-exec flag; a negative descriptor, meaning that there is
  // none, is passed through above.
  return fcntl(fd, F_DUPFD, 100);
}

}  // namespace

std::string BuildDir() {
  const char* d = std::getenv("FREQHAVEN_BUILD_DIR");
  return d ? d : ".";
}

std::string SourceDir() {
  const char* d = std::getenv("FREQHAVEN_SOURCE_DIR");
  return d ? d : "..";
}

// The line is opened first because its path goes into the environment, and the strings and pointer
// arrays are built before the fork, so the child only has to place descriptors, reset signals and
// execute. A failure before or at the fork throws.
PtyProgram::PtyProgram(PtyOptions options) : options_(std::move(options)) {
  winsize ws{};
  ws.ws_row = options_.rows;
  ws.ws_col = options_.columns;

  int termMaster = -1, termSlave = -1;
  if (openpty(&termMaster, &termSlave, nullptr, nullptr, &ws) != 0) Fail("openpty");
  int lineChild = -1;  // the child's end of the caller's line, if separate
  using K = PtyOptions::LineKind;
  if (options_.line == K::kStdio) {
    // terminal_ keeps its fd of -1 here, and Pump skips it.
    line_.fd = termMaster;
    linePath_ = "stdio";
  } else {
    terminal_.fd = termMaster;
    if (options_.line == K::kSocket) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) Fail("socketpair");
      line_.fd = sv[0];
      lineChild = sv[1];
      linePath_ = "fd:" + std::to_string(options_.lineFd);
    } else {
      int m, s;
      char name[128];
      if (openpty(&m, &s, name, nullptr, &ws) != 0) Fail("openpty");
      line_.fd = m;
      lineChild = s;  // kept open in the child so the path stays usable
      linePath_ = name;
    }
  }
  // A copy of a master inherited by another program would keep the pty open after HangUp closes
  // ours.
  for (int fd : {termMaster, line_.fd}) fcntl(fd, F_SETFD, FD_CLOEXEC);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    bool replaced = false;
    // Variables to be replaced are left out here and appended below, so the program does not see
    // two values for one name.
    for (auto& [k, v] : options_.env) replaced |= (k == key);
    for (const std::string& k : options_.unsetEnv) replaced |= (k == key);
    if (!replaced) envStrings.push_back(kv);
  }
  for (auto& [k, v] : options_.env) envStrings.push_back(k + "=" + Substitute(v, linePath_));
  // These pointers lead into envStrings, which must not grow or change from here on; argStrings
  // and argv below are tied in the same way.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{options_.path};
  argStrings.insert(argStrings.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int errFd = -1;
  if (!options_.stderrFile.empty()) {
    errFd = open(options_.stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (errFd < 0) Fail("open " + options_.stderrFile);
  }

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // A new session has no controlling terminal, which TIOCSCTTY below requires of its caller.
    setsid();
    int slave = High(termSlave), err = High(errFd), lc = High(lineChild);
    if (options_.controllingTerminal) ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err >= 0 ? err : slave, 2);
    // dup2 clears close-on-exec on the new descriptor, so the child's end survives execve although
    // it may have been opened with that flag.
    if (lc >= 0) dup2(lc, options_.lineFd);
    // Also closes the copies made by High. The descriptor at lineFd is spared only when there is a
    // separate line.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != options_.lineFd || lc < 0) close(fd);
    // A blocked or ignored signal stays so across execve, so the test's own signal setup would
    // otherwise reach the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGHUP, SIGTERM, SIGINT}) signal(sig, SIG_DFL);
    // A failed chdir shows up in WaitExit as code 126, a failed execve as 127.
    if (!options_.workDir.empty() && chdir(options_.workDir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent's copies of the child's ends: holding them would hide the
  // child's end of the line from us.
  close(termSlave);
  if (lineChild >= 0) close(lineChild);
  if (errFd >= 0) close(errFd);
  // First snapshot, for a line that is closed before a later one can be taken.
  tcgetattr(termMaster, &lastTerminal_);
  if (options_.line == K::kSecondPty) tcgetattr(line_.fd, &lastLine_);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (line_.fd >= 0) close(line_.fd);
  if (terminal_.fd >= 0) close(terminal_.fd);
}

void PtyProgram::WriteAll(int fd, std::string_view bytes) {
  long long deadline = NowMs() + 5000;
  while (!bytes.empty()) {
    const ssize_t n = RetryInterrupted([&] { return write(fd, bytes.data(), bytes.size()); });
    if (n > 0) {
      bytes.remove_prefix(n);
    } else if (n < 0 && errno == EAGAIN && NowMs() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      return;  // the program is gone; the test will see it
    }
  }
}

void PtyProgram::Write(std::string_view bytes) {
  if (line_.fd >= 0) WriteAll(line_.fd, bytes);
}

void PtyProgram::WriteTerminal(std::string_view bytes) {
  if (terminal().fd >= 0) WriteAll(terminal().fd, bytes);
}

// True also when nothing came in time; false only when no channel is open. Each call reads at most
// one buffer of 8192 bytes per channel, so longer output takes several calls.
bool PtyProgram::Pump(int timeoutMs) {
  pollfd fds[2];
  Channel* chans[2];
  int n = 0;
  for (Channel* ch : {&line_, &terminal_}) {
    if (ch->fd >= 0 && !ch->closed) {
      fds[n] = {ch->fd, POLLIN, 0};
      chans[n++] = ch;
    }
  }
  if (n == 0) {
    // Without this sleep, loops such as the one in WaitExit would spin once the channels are
    // closed.
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  int r = poll(fds, n, timeoutMs);
  if (r <= 0) return true;
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    char buf[8192];
    const ssize_t got = RetryInterrupted([&] { return read(fds[i].fd, buf, sizeof buf); });
    if (got > 0) {
      chans[i]->data.append(buf, got);
    } else if (got == 0 || errno != EAGAIN) {
      // EIO on a pty master: every slave is closed, the program is gone.
      chans[i]->closed = true;
    }
  }
  return true;
}

bool PtyProgram::Until(Channel& ch, const std::function<bool(const std::string&)>& pred, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    // Tested before any reading, so text that arrived during an earlier wait counts at once.
    if (pred(ch.data)) return true;
    long long left = deadline - NowMs();
    if (left <= 0 || ch.closed) {
      // One last look at what is already there.
      if (!ch.closed) Pump(0);
      return pred(ch.data);
    }
    // Short slices bring the deadline and the predicate back into view: with 120 ms and a silent
    // program, the waits are about 50, 50 and 20 ms.
    Pump(static_cast<int>(left < 50 ? left : 50));
  }
}

::testing::AssertionResult PtyProgram::Found(const Channel& ch, bool found, const std::string& what,
                                             int timeoutMs) const {
  if (found) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " did not come within " << timeoutMs << " ms"
                                       << (ch.closed ? " (the program closed its end)" : "")
                                       << "; the output ends with:\n" << Tail(ch.data);
}

::testing::AssertionResult PtyProgram::ReadUntil(std::string_view needle, int timeoutMs, size_t from) {
  std::string n(needle);
  bool found = Until(
      line_, [&](const std::string& d) { return d.size() >= from && d.find(n, from) != std::string::npos; }, timeoutMs);
  return Found(line_, found, ::testing::PrintToString(n), timeoutMs);
}

::testing::AssertionResult PtyProgram::ReadUntil(const std::function<bool(const std::string&)>& pred, int timeoutMs) {
  return Found(line_, Until(line_, pred, timeoutMs), "what was waited for", timeoutMs);
}

::testing::AssertionResult PtyProgram::ReadTerminalUntil(std::string_view needle, int timeoutMs, size_t from) {
  std::string n(needle);
  bool found = Until(
      terminal(), [&](const std::string& d) { return d.size() >= from && d.find(n, from) != std::string::npos; },
      timeoutMs);
  return Found(terminal(), found, ::testing::PrintToString(n) + " on the sysop's terminal", timeoutMs);
}

void PtyProgram::Drain(int ms) {
  long long deadline = NowMs() + ms;
  for (long long left; (left = deadline - NowMs()) > 0;) Pump(static_cast<int>(left));
}

void PtyProgram::StopTerminalOutput(bool stop) {
  const char* name = terminal().fd >= 0 ? ptsname(terminal().fd) : nullptr;
  // The parent closed its slave after the fork, so it is opened anew by name; O_NOCTTY keeps it
  // from becoming the test's controlling terminal.
  const int slave = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  ASSERT_GE(slave, 0) << "the terminal's slave side could not be opened";
  EXPECT_EQ(tcflow(slave, stop ? TCOOFF : TCOON), 0);
  close(slave);
}

void PtyProgram::HangUp() {
  if (line_.fd < 0) return;
  // Must come before the close, since the settings cannot be read through a closed master.
  if (options_.line != PtyOptions::LineKind::kSocket) tcgetattr(line_.fd, options_.line == PtyOptions::LineKind::kStdio ? &lastTerminal_ : &lastLine_);
  close(line_.fd);
  line_.fd = -1;
  line_.closed = true;
}

void PtyProgram::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Once reaped, the process number may be given to another process, so Signal and the destructor
// check reaped_ before they kill.
void PtyProgram::Reap(bool block) {
  if (reaped_ || pid_ <= 0) return;
  int st;
  const pid_t r = RetryInterrupted([&] { return waitpid(pid_, &st, block ? 0 : WNOHANG); });
  if (r == pid_) {
    reaped_ = true;
    rawStatus_ = st;
  }
}

// After a time-out `code` stays -1 and `signal` 0, because the SIGKILL was ours and not the
// program's own end.
ExitStatus PtyProgram::WaitExit(int timeoutMs) {
  ExitStatus out;
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    Reap(false);
    if (reaped_) break;
    if (NowMs() >= deadline) {
      out.timedOut = true;
      kill(pid_, SIGKILL);
      Reap(true);
      break;
    }
    Pump(5);
  }
  // What the program wrote just before it ended.
  Pump(0);
  if (terminal().fd >= 0) tcgetattr(terminal().fd, &lastTerminal_);
  if (options_.line == PtyOptions::LineKind::kSecondPty && line_.fd >= 0) tcgetattr(line_.fd, &lastLine_);
  if (!out.timedOut) {
    if (WIFEXITED(rawStatus_)) {
      out.exited = true;
      out.code = WEXITSTATUS(rawStatus_);
    } else if (WIFSIGNALED(rawStatus_)) {
      out.signal = WTERMSIG(rawStatus_);
    }
  }
  return out;
}

termios PtyProgram::TerminalSettings() const {
  termios t = lastTerminal_;
  if (terminal().fd >= 0) tcgetattr(terminal().fd, &t);
  return t;
}

// A socket has no terminal settings, so for kSocket the result is the zero-initialised lastLine_.
termios PtyProgram::LineSettings() const {
  termios t = lastLine_;
  if (options_.line == PtyOptions::LineKind::kStdio) return TerminalSettings();
  if (line_.fd >= 0 && options_.line == PtyOptions::LineKind::kSecondPty) tcgetattr(line_.fd, &t);
  return t;
}

}  // namespace freqhaven::testing
