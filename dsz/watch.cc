#include "dsz/watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "dsz/line_sample.h"
#include "dsz/seconds_now.h"
#include "dsz/transfer_loop.h"
#include "dsz/transfer_rules.h"

namespace dsz {
namespace {

// sz has the line; dsz samples what moves on it and, fed, passes the
// caller's bytes on to sz. The transfer loop waits for it.
class WatchMover : public TransferMover {
 public:
  explicit WatchMover(const WatchEnds& ends) : ends_(ends), sample_(SampleLine(ends.lineIn, ends.lineOut)) {}

  // A signal, the hang-up, or (feeding sz) the caller's bytes to pass on
  // and room for them.
  void Want(const TransferState& state, pollfd* fds) override {
    const bool lineUp = !state.lineGone;
    const short lineEvents = !Feeding() ? POLLRDHUP : toSz_.size() < kToSzCap ? POLLIN : 0;
    fds[0] = {lineUp ? ends_.lineIn : -1, lineEvents, 0};
    fds[1] = {lineUp && !toSz_.empty() ? ends_.feedSz : -1, POLLOUT, 0};
  }

  void Move(TransferState& state, const pollfd* fds) override {
    if (Feeding() && (fds[0].revents & POLLIN)) ReadLine(state);
    else if (fds[0].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) LineGone(state);
    if (!toSz_.empty() && !state.lineGone) PassToSz(ends_.feedSz, toSz_);
  }

  // Whatever moved since the last look: sz's reports, the line's counts.
  void Look(TransferState& state, double now) override {
    const uint64_t reported = ends_.reported();
    if (reported != reported_) {
      reported_ = reported;
      state.lastMoved = now;
      state.armed = false;  // sz reports only once the receiver has answered
    }
    if (state.batchEndAt < 0 && ends_.batchEnded && ends_.batchEnded()) state.batchEndAt = now;
    const LineSample sample = SampleLine(ends_.lineIn, ends_.lineOut);
    if (sample != sample_) {
      sample_ = sample;
      state.lastMoved = now;
    }
  }

  bool SzHasLine() const override { return true; }
  bool ReceiverSpoke(const TransferState& state) const override { return !state.armed; }
  int LongestWaitMs() const override { return kSampleMs; }

 private:
  bool Feeding() const { return ends_.feedSz >= 0; }

  // The caller's bytes, for sz: read only after the wait said they are
  // there (sz's start left the shared line blocking).
  void ReadLine(TransferState& state) {
    char buffer[16384];
    const ssize_t n = read(ends_.lineIn, buffer, sizeof buffer);
    if (n > 0) {
      toSz_.append(buffer, static_cast<size_t>(n));
      state.lastMoved = SecondsNow();
    } else if (ReadEnded(n)) {
      LineGone(state);
    }
  }

  // sz sees it too (the end of what dsz passes it), and ends.
  void LineGone(TransferState& state) {
    if (!state.MarkLineGone()) return;
    toSz_.clear();
    if (Feeding()) shutdown(ends_.feedSz, SHUT_WR);
  }

  const WatchEnds ends_;
  uint64_t reported_ = 0;
  LineSample sample_;
  std::string toSz_;  // the caller's bytes sz has not taken yet
};

}  // namespace

RelayResult WatchTransfer(const WatchEnds& ends, const RelayOptions& options) {
  WatchMover mover(ends);
  return RunTransferLoop({ends.lineIn, ends.lineOut, ends.child, ends.signalFd}, options, mover);
}

}  // namespace dsz
