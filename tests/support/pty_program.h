// Runs a program the way a BBS hands a caller to a door: on a fresh
// pseudo-terminal (or with the caller's line on a socket or a second
// pseudo-terminal), so whole-program tests talk to it through real bytes.
// Every wait has a time-out and the child is killed on it: a test never
// hangs.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace freqhaven::testing {

struct PtyOptions {
  enum class LineKind {
    // One pty: the caller's line is the program's stdin/stdout.
    kStdio,
    // The caller's line is one end of a socketpair inherited as descriptor
    // `lineFd` ("fd:N"); stdin/stdout is a pty, the sysop's terminal.
    kSocket,
    // The caller's line is a second pty whose slave path the program opens
    // (see linePath(), and "{LINE}" in env values); stdin/stdout is a first
    // pty, the sysop's terminal.
    kSecondPty,
  };

  std::string path{};             // the program
  std::vector<std::string> args{};  // argv[1..]
  // Added to (or replacing in) the test's environment. "{LINE}" in a value
  // becomes the caller's line device path (kSecondPty) or "fd:N" (kSocket).
  std::vector<std::pair<std::string, std::string>> env{};
  // Taken out of the test's environment (PATH, as telnetd -E leaves it).
  std::vector<std::string> unsetEnv{};
  std::string workDir{};  // empty: the test's own
  LineKind line = LineKind::kStdio;
  int lineFd = 5;  // kSocket: the descriptor number the child gets
  // stderr: on the terminal pty when empty, else appended to this file.
  std::string stderrFile{};
  // Make the terminal pty the child's controlling terminal (SIGHUP on
  // hang-up, as when a getty started the program).
  bool controllingTerminal = false;
  int rows = 25, columns = 80;
};

struct ExitStatus {
  bool exited = false;    // exited normally with `code`
  int code = -1;
  int signal = 0;         // killed by this signal
  bool timedOut = false;  // still running at the time-out: it was killed
};

class PtyProgram {
 public:
  explicit PtyProgram(PtyOptions options);
  ~PtyProgram();  // kills and reaps a child still running
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }
  // The caller's line device path (kSecondPty) or "fd:N" (kSocket) or
  // "stdio".
  const std::string& linePath() const { return linePath_; }

  // What the caller types.
  void Write(std::string_view bytes);
  // What the sysop types on the terminal (the same as Write for kStdio).
  void WriteTerminal(std::string_view bytes);

  // Collects the caller's line output until it contains `needle` (searched
  // from `from`), or `pred` holds, or the time-out; a success when found,
  // else a failure whose message ends with the last of the output.
  ::testing::AssertionResult ReadUntil(std::string_view needle, int timeoutMs = 5000, size_t from = 0);
  ::testing::AssertionResult ReadUntil(const std::function<bool(const std::string&)>& pred, int timeoutMs = 5000);
  // Likewise for the sysop's terminal (the same channel for kStdio).
  ::testing::AssertionResult ReadTerminalUntil(std::string_view needle, int timeoutMs = 5000, size_t from = 0);
  // Reads whatever arrives within `ms` (to let output settle, not to time).
  void Drain(int ms);

  // Everything received so far.
  const std::string& output() const { return line_.data; }
  const std::string& terminalOutput() const { return terminal().data; }
  void ClearOutput() { line_.data.clear(); terminal().data.clear(); }

  // The sysop's terminal stops taking output (as after XOFF on a serial
  // console, or a terminal that stopped reading), or takes it again.
  void StopTerminalOutput(bool stop);

  // The far end hangs up: closes the caller's line master (or socket end).
  void HangUp();
  // Sends a signal to the child.
  void Signal(int sig);
  // Waits for the child; on the time-out kills it (SIGKILL) and reports
  // timedOut. Keeps reading output meanwhile so the child never blocks.
  ExitStatus WaitExit(int timeoutMs = 5000);

  // The terminal pty's settings as the program left them.
  termios TerminalSettings() const;
  termios LineSettings() const;

 private:
  struct Channel {
    int fd = -1;
    std::string data;
    bool closed = false;
  };
  Channel& terminal() { return options_.line == PtyOptions::LineKind::kStdio ? line_ : terminal_; }
  const Channel& terminal() const { return options_.line == PtyOptions::LineKind::kStdio ? line_ : terminal_; }
  // Reads what is there within `timeoutMs`; false when nothing more can come.
  bool Pump(int timeoutMs);
  bool Until(Channel& ch, const std::function<bool(const std::string&)>& pred, int timeoutMs);
  ::testing::AssertionResult Found(const Channel& ch, bool found, const std::string& what, int timeoutMs) const;
  void Reap(bool block);
  static void WriteAll(int fd, std::string_view bytes);

  PtyOptions options_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int rawStatus_ = 0;
  std::string linePath_;
  Channel line_, terminal_;
  termios lastTerminal_{}, lastLine_{};
};

// The directory of the build (FREQHAVEN_BUILD_DIR), for finding programs.
std::string BuildDir();
std::string SourceDir();

}  // namespace freqhaven::testing
