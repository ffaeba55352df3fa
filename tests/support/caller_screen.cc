/*
 * Runs the bytes a test captured through a terminal emulator, a Python script in a child process,
 * and turns its printout into a CallerScreen. The Render functions differ only in the switches
 * they hand to RunEmulator; ParseScreen then reads the text back. Both must get the same
 * `withCells`, since it decides whether cell data follows the cursor in the printout.
 */
#include "tests/support/caller_screen.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "common/retry_interrupted.h"
#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"

namespace freqhaven::testing {
namespace {

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Runs the emulator with `input` on stdin; returns its stdout.
std::string RunEmulator(std::string_view input, bool withCells, bool utf8 = false, bool vt100 = false) {
  std::string script = SourceDir() + "/tests/support/caller_screen.py";
  char inName[] = "/tmp/caller_screen_XXXXXX";
  int in = mkstemp(inName);
  if (in < 0) throw std::runtime_error("mkstemp failed");
  // The open descriptor keeps the file alive, so nothing stays behind in /tmp even when a later
  // step throws.
  unlink(inName);
  for (size_t off = 0; off < input.size();) {
    ssize_t n = write(in, input.data() + off, input.size() - off);
    if (n <= 0) throw std::runtime_error("writing the emulator's input failed");
    off += n;
  }
  // The writes left the offset at the end, and the child shares it: without this it would read an
  // empty input.
  lseek(in, 0, SEEK_SET);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {"/usr/bin/python3", script, utf8 ? "--utf8" : "--cp437", vt100 ? "--vt100" : "--bbs"};
  if (withCells) argv.push_back("--cells");
  const pid_t pid = Spawn({.argv = argv, .in = in, .out = out[1], .err = kInherit});
  close(in);
  // While this process held a write end, the read loop below would never see end of file.
  close(out[1]);
  std::string text;
  char buf[65536];
  // Drained before the wait: an emulator blocked on a full pipe could not exit.
  for (ssize_t n; (n = RetryInterrupted([&] { return read(out[0], buf, sizeof buf); })) > 0;) text.append(buf, n);
  close(out[0]);
  const int st = WaitGuarded(pid, 60000);
  if (st == -1 || !WIFEXITED(st) || WEXITSTATUS(st) != 0) throw std::runtime_error("the terminal emulator failed: " + script);
  return text;
}

}  // namespace

// `row` counts from 1; 0 or a row past the last throws std::out_of_range.
std::string CallerScreen::Row(int row) const { return Trimmed(rows.at(row - 1)); }

// Blank rows between others stay as empty lines; only those at the end go: "A", "", "B", "" gives
// "A\n\nB".
std::string CallerScreen::Text() const {
  std::string all;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) all += '\n';
    all += Trimmed(rows[i]);
  }
  while (!all.empty() && all.back() == '\n') all.pop_back();
  return all;
}

CallerScreen RenderCallerScreen(std::string_view bytes, bool withCells) {
  return ParseScreen(RunEmulator(bytes, withCells), withCells);
}

CallerScreen RenderVt100CallerScreen(std::string_view bytes) {
  return ParseScreen(RunEmulator(bytes, false, false, true), false);
}

CallerScreen RenderUtf8CallerScreen(std::string_view bytes) {
  return ParseScreen(RunEmulator(bytes, false, true), false);
}

CallerScreen RenderSysopScreen(std::string_view bytes) { return ParseScreen(RunEmulator(bytes, false, true), false); }

CallerScreen ParseScreen(const std::string& emulatorOutput, bool withCells) {
  std::istringstream in(emulatorOutput);
  CallerScreen screen;
  std::string line;
  for (int r = 0; r < 25 && std::getline(in, line); ++r) screen.rows.push_back(line);
  // Takes the label in front of the two cursor numbers; its text is not checked.
  std::string word;
  in >> word >> screen.cursorRow >> screen.cursorColumn;
  if (withCells) {
    screen.cells.assign(25, std::vector<CallerCell>(80));
    for (auto& row : screen.cells)
      for (auto& c : row) {
        int bold = 0;
        in >> c.fg >> c.bg >> bold;
        c.bold = bold != 0;
      }
  }
  return screen;
}

}  // namespace freqhaven::testing
