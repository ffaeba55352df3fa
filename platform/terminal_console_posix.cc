#include "platform/terminal_console_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/cp437.h"
#include "common/retry_interrupted.h"

namespace freqhaven::platform {
namespace {

// The messages kept for after the screen: a door ends with one or two, and
// a path in one comes from a file, so both are bounded.
constexpr size_t kKeptMessages = 8;
constexpr size_t kKeptMessageBytes = 512;

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

void TerminalConsole::Take() {
  if (taken_) return;
  taken_ = true;
  // What the sysop typed before the door began is dropped (TCSAFLUSH).
  if (settings_.Save(inFd_) && !settings_.MakeRaw({.when = TCSAFLUSH})) {
    // The screen is still drawn; the sysop learns afterwards why keys echoed.
    const std::string why = std::strerror(errno);
    kept_.push_back("the sysop's terminal could not be set raw: " + why);
  }
  // The alternate screen, so the sysop's shell comes back as it was.
  WriteOut("\x1b[?1049h\x1b[r\x1b[0m\x1b[2J");
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::WriteOut(const std::string& bytes) {
  size_t off = 0;
  while (!broken_ && off < bytes.size()) {
    const ssize_t n = RetryInterrupted([&] { return write(outFd_, bytes.data() + off, bytes.size() - off); });
    if (n > 0) {
      off += n;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{outFd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) broken_ = true;
    } else {
      broken_ = true;  // the sysop's terminal went away; the caller goes on
    }
  }
}

void TerminalConsole::Flush() {
  if (restored_ || broken_) return;
  Take();
  // The sysop may resize the window (or have one smaller than the screen).
  winsize ws{};
  int rows = kScreenRows, columns = kScreenColumns;
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  }
  if (rows != rows_ || columns != columns_) {
    rows_ = rows;
    columns_ = columns;
    Invalidate();
  }
  if (frame_.valid() && screen().generation() == lastGeneration_) return;
  lastGeneration_ = screen().generation();
  WriteOut(frame_.Draw(screen(), rows_, columns_));
}

void TerminalConsole::Invalidate() {
  frame_.Invalidate();
  lastGeneration_ = ~0ull;
}

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  bool wasBroken = broken_;
  broken_ = false;
  if (taken_) {
    if (!wasBroken) WriteOut("\x1b[0m\x1b[r\x1b[?25h\x1b[?1049l");
    settings_.Restore(/*drain=*/true);
  }
  // On the terminal's own screen now, where it stays after the door.
  std::string notes;
  for (const std::string& text : kept_) notes += "freqhaven: " + Utf8FromCp437(text) + "\r\n";
  kept_.clear();
  if (!wasBroken) WriteOut(notes);
}

bool TerminalConsole::KeepAfterRestore(std::string_view text) {
  if (!drawn()) return false;
  if (kept_.size() < kKeptMessages) kept_.emplace_back(text.substr(0, kKeptMessageBytes));
  return true;
}

}  // namespace freqhaven::platform
