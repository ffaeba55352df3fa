#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/retry_interrupted.h"
#include "dsz/progress.h"
#include "dsz/seconds_now.h"
#include "platform/same_file_posix.h"

namespace dsz {
namespace {

// How long sz's messages gather between reads, in a pipe made large
// enough to hold what a fast transfer writes meanwhile (sz must never
// wait on it).
constexpr int kGatherMs = 20;
constexpr int kPipeBytes = 1 << 20;

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = freqhaven::RetryInterrupted([&] { return write(fd, text.data() + done, text.size() - done); });
    if (n <= 0) return;  // the sysop's screen has gone: the transfer goes on
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ProgressScreen ScreenKind(int fd, int lineIn, int lineOut) {
  struct stat st;
  if (fstat(fd, &st) != 0) return ProgressScreen::kNothing;
  // The caller must never see a byte of it, whatever it is given as.
  using freqhaven::platform::SameFile;
  if (SameFile(fd, lineIn) || SameFile(fd, lineOut)) return ProgressScreen::kNothing;
  if (S_ISCHR(st.st_mode) && !isatty(fd)) return ProgressScreen::kNothing;  // /dev/null
  return isatty(fd) ? ProgressScreen::kStatusLine : ProgressScreen::kSummary;
}

int ScreenColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

ProgressRelay::ProgressRelay(int fromSz, int screen, ProgressLine line, SentWatch sentWatch)
    : fromSz_(fromSz), screen_(screen), line_(std::move(line)), sentWatch_(std::move(sentWatch)),
      gatherMs_(kGatherMs) {
  fcntl(fromSz_, F_SETFL, fcntl(fromSz_, F_GETFL) | O_NONBLOCK);
  fcntl(fromSz_, F_SETPIPE_SZ, kPipeBytes);  // as large as allowed; smaller is fine
  try {
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: sz must be given somewhere else to write.
    close(fromSz_);
    fromSz_ = -1;
  }
}

bool ProgressRelay::Running() const { return thread_.joinable(); }

ProgressRelay::~ProgressRelay() {
  Finish();
  for (int fd : stop_)
    if (fd >= 0) close(fd);
}

void ProgressRelay::Show(const std::string& text) {
  if (!text.empty()) WriteAll(screen_, text);
}

bool ProgressRelay::Take() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = freqhaven::RetryInterrupted([&] { return read(fromSz_, buffer, sizeof buffer); });
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    const double now = SecondsNow();
    Show(line_.Feed(std::string_view(buffer, static_cast<size_t>(n)), now));
    reported_ = line_.Reported();
    batchEnded_ = line_.BatchEnded();
    if (sentWatch_ && line_.Sent() != lastSent_) {
      lastSent_ = line_.Sent();
      gatherMs_ = sentWatch_(lastSent_, now);
    }
  }
}

void ProgressRelay::Run() {
  for (;;) {
    pollfd p[2] = {{fromSz_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    // Once told to stop, what is in the pipe is the last of it: a leftover
    // child of sz's may hold the pipe open for ever.
    if (p[1].revents) {
      Take();
      break;
    }
    if (p[0].revents) {
      if (!Take()) break;
      // sz writes a message a block: waking for each would cost the
      // transfer a wake-up a block. A pause gathers them (the line is
      // redrawn only a few times a second anyway); stopping cuts it short.
      pollfd stop{stop_[0], POLLIN, 0};
      if (gatherMs_ > 0 && poll(&stop, 1, gatherMs_) > 0) {
        Take();
        break;
      }
    }
  }
  Show(line_.Finish(SecondsNow()));
  close(fromSz_);
}

void ProgressRelay::Finish(std::string_view message) {
  if (finished_) return;
  finished_ = true;
  if (thread_.joinable()) {
    (void)!write(stop_[1], "", 1);
    thread_.join();
  }
  if (!message.empty()) Show(line_.Note(message));
}

}  // namespace dsz
