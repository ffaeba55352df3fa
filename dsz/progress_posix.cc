#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "dsz/progress.h"
#include "dsz/seconds_now.h"
#include "platform/same_file_posix.h"

namespace dsz {
namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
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

ProgressRelay::ProgressRelay(int fromSz, int screen, ProgressLine line)
    : fromSz_(fromSz), screen_(screen), line_(std::move(line)) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: sz must be given somewhere else to write.
    close(fromSz_);
    fromSz_ = -1;
  }
}

bool ProgressRelay::Running() const { return thread_.joinable(); }

ProgressRelay::~ProgressRelay() { Finish(); }

void ProgressRelay::Run() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fromSz_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string out = line_.Feed(std::string_view(buffer, static_cast<size_t>(n)), SecondsNow());
    if (!out.empty()) WriteAll(screen_, out);
  }
  const std::string out = line_.Finish(SecondsNow());
  if (!out.empty()) WriteAll(screen_, out);
  close(fromSz_);
}

void ProgressRelay::Finish() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace dsz
