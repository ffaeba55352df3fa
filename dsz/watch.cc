#include "dsz/watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "dsz/line_cancel.h"
#include "dsz/line_sample.h"
#include "dsz/seconds_now.h"
#include "dsz/transfer_rules.h"
#include "platform/child_stop_posix.h"
#include "platform/signal_state_posix.h"

namespace dsz {
namespace {

class Watch {
 public:
  Watch(const WatchEnds& ends, const RelayOptions& options)
      : ends_(ends), options_(options), start_(SecondsNow()), lastMoved_(start_),
        sample_(SampleLine(ends.lineIn, ends.lineOut)) {}

  RelayResult Run() {
    for (;;) {
      if (freqhaven::platform::HangupSignalled()) return EndEarly(RelayEnd::kSignal);
      if (freqhaven::platform::ChildHasExited(ends_.child)) {
        const int status = freqhaven::platform::StopProcessGroup(ends_.child, 0);
        return {lineGone_ ? RelayEnd::kHangUp : RelayEnd::kChildExited, status};
      }
      if (freqhaven::platform::ChildIsStopped(ends_.child)) return EndEarly(RelayEnd::kChildStopped);
      const double now = SecondsNow();
      Look(now);
      if (lineGone_) {
        if (now - goneSince_ > kGoneGraceSeconds) return {RelayEnd::kHangUp, Kill()};
      } else if (armed_ && now >= start_ + options_.idleSeconds) {
        return EndEarly(RelayEnd::kWatchdog);
      } else if (batchEndAt_ >= 0 && now - std::max(lastMoved_, batchEndAt_) >= kBatchEndSeconds) {
        return {RelayEnd::kBatchEnded, Kill()};  // no cancel: the receiver has its file
      } else if (!armed_ && now - lastMoved_ >= options_.stallSeconds) {
        return EndEarly(RelayEnd::kStalled);
      }
      Wait();
    }
  }

 private:
  bool Feeding() const { return ends_.feedSz >= 0; }

  // Until the next sample: a signal, the hang-up, or (feeding sz) the
  // caller's bytes to pass on and room for them.
  void Wait() {
    const bool lineUp = !lineGone_;
    const short lineEvents = !Feeding() ? POLLRDHUP : toSz_.size() < kToSzCap ? POLLIN : 0;
    pollfd fds[3] = {{ends_.signalFd, POLLIN, 0},
                     {lineUp ? ends_.lineIn : -1, lineEvents, 0},
                     {lineUp && !toSz_.empty() ? ends_.feedSz : -1, POLLOUT, 0}};
    if (poll(fds, 3, kSampleMs) <= 0) return;
    if (fds[0].revents) freqhaven::platform::DrainSignalWake();
    if (Feeding() && (fds[1].revents & POLLIN)) ReadLine();
    else if (fds[1].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) LineGone();
    if (!toSz_.empty() && !lineGone_) WriteSz();
  }

  // The caller's bytes, for sz: read only after the wait said they are
  // there (sz's start left the shared line blocking).
  void ReadLine() {
    char buffer[16384];
    const ssize_t n = read(ends_.lineIn, buffer, sizeof buffer);
    if (n > 0) {
      toSz_.append(buffer, static_cast<size_t>(n));
      lastMoved_ = SecondsNow();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      LineGone();
    }
  }

  void WriteSz() {
    const ssize_t n = write(ends_.feedSz, toSz_.data(), toSz_.size());
    if (n > 0) toSz_.erase(0, static_cast<size_t>(n));
    else if (n < 0 && errno != EINTR && errno != EAGAIN) toSz_.clear();
  }

  // sz sees it too (the end of what dsz passes it), and ends.
  void LineGone() {
    if (lineGone_) return;
    lineGone_ = true;
    goneSince_ = SecondsNow();
    toSz_.clear();
    if (Feeding()) shutdown(ends_.feedSz, SHUT_WR);
  }

  // Whatever moved since the last look: sz's reports, the line's counts.
  void Look(double now) {
    const uint64_t reported = ends_.reported();
    if (reported != reported_) {
      reported_ = reported;
      lastMoved_ = now;
      armed_ = false;  // sz reports only once the receiver has answered
    }
    if (batchEndAt_ < 0 && ends_.batchEnded && ends_.batchEnded()) batchEndAt_ = now;
    const LineSample sample = SampleLine(ends_.lineIn, ends_.lineOut);
    if (sample != sample_) {
      sample_ = sample;
      lastMoved_ = now;
    }
  }

  int Kill() {
    freqhaven::platform::SignalProcessGroup(ends_.child, SIGKILL);
    return freqhaven::platform::StopProcessGroup(ends_.child, 0);
  }

  // sz has the line: it is killed outright, so that not a byte more of its
  // own (its SIGTERM handler would send one more cancel) reaches the line;
  // then the caller's program is told, if it ever answered.
  RelayResult EndEarly(RelayEnd end) {
    const int status = Kill();
    Look(SecondsNow());  // sz's last report counts
    if (!armed_ && !lineGone_) {
      if (options_.lockStep) WaitForAnswer(ends_.lineIn, kAnswerWaitMs);
      SendCancel();
    }
    return {end, status};
  }

  // What sz had not yet sent is dropped from a terminal's queue, and the
  // cancel follows.
  void SendCancel() { dsz::SendCancel(ends_.lineOut, kCancel, kCancelWaitMs); }

  const WatchEnds ends_;
  const RelayOptions options_;
  const double start_;
  bool armed_ = true;  // until sz reports progress: the receiver answered
  double lastMoved_;
  uint64_t reported_ = 0;
  LineSample sample_;
  bool lineGone_ = false;
  double goneSince_ = 0;
  double batchEndAt_ = -1;  // when sz reported YMODEM's closing header
  std::string toSz_;  // the caller's bytes sz has not taken yet
};

}  // namespace

RelayResult WatchTransfer(const WatchEnds& ends, const RelayOptions& options) { return Watch(ends, options).Run(); }

}  // namespace dsz
