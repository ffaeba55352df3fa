#include "platform/terminal_console_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/cp437.h"
#include "common/retry_interrupted.h"
#include "platform/private_writer_posix.h"

namespace freqhaven::platform {
namespace {

// The messages kept for after the screen: a door ends with one or two, and
// a path in one comes from a file, so both are bounded.
constexpr size_t kKeptMessages = 8;
constexpr size_t kKeptMessageBytes = 512;
// The longest a flush waits for a sysop's terminal that takes no more: the
// caller's session is never held longer by the sysop's screen.
constexpr int kStuckWaitMs = 200;

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd), writeFd_(outFd) {
  const int own = OpenPrivateWriter(outFd);
  if (own >= 0) {
    writeFd_ = own;
    ownsWriteFd_ = true;
  }
}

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

TerminalConsole::~TerminalConsole() {
  Restore();
  if (ownsWriteFd_) close(writeFd_);
}

// Whether all of `bytes` went out. A terminal that takes none for a while
// leaves the console behind: what it has is no longer known.
bool TerminalConsole::WriteOut(const std::string& bytes) {
  size_t off = 0;
  while (!broken_ && !behind_ && off < bytes.size()) {
    const ssize_t n = RetryInterrupted([&] { return write(writeFd_, bytes.data() + off, bytes.size() - off); });
    if (n > 0) {
      off += n;
    } else if (n < 0 && errno == EAGAIN) {
      // A signal (SIGTERM, SIGHUP) ends the wait too.
      pollfd p{writeFd_, POLLOUT, 0};
      if (poll(&p, 1, kStuckWaitMs) <= 0) behind_ = true;
    } else {
      broken_ = true;  // the sysop's terminal went away; the caller goes on
    }
  }
  return off == bytes.size();
}

bool TerminalConsole::TakesBytes() const {
  pollfd p{writeFd_, POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

void TerminalConsole::Flush() {
  if (restored_ || broken_) return;
  if (behind_) {
    if (!TakesBytes()) return;  // this frame is left out
    behind_ = false;
    Invalidate();
  }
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
  if (!WriteOut(frame_.Draw(screen(), rows_, columns_))) Invalidate();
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
  if (behind_ && TakesBytes()) behind_ = false;
  if (taken_) {
    if (!wasBroken) WriteOut("\x1b[0m\x1b[r\x1b[?25h\x1b[?1049l");
    // A terminal still stuck would hold the door's exit waiting to drain.
    settings_.Restore(/*drain=*/!behind_);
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
