#include "dsz/transfer_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dsz/line_cancel.h"
#include "dsz/seconds_now.h"
#include "dsz/transfer_rules.h"
#include "platform/child_stop_posix.h"
#include "platform/signal_state_posix.h"

namespace dsz {
namespace {

// One wait: the signal wake-up first in `fds`, drained when it woke the
// wait. Whether anything was ready, and whether a signal came.
struct Woken {
  bool ready = false, signalled = false;
};

Woken WaitTurn(pollfd* fds, int count, int timeoutMs) {
  Woken woken;
  if (poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return woken;
  woken.ready = true;
  if (fds[0].fd >= 0 && fds[0].revents) {
    freqhaven::platform::DrainSignalWake();
    woken.signalled = true;
  }
  return woken;
}

class TransferLoop {
 public:
  TransferLoop(const TransferEnds& ends, const RelayOptions& options, TransferMover& mover)
      : ends_(ends), options_(options), mover_(mover) {
    state_.start = state_.lastMoved = SecondsNow();
  }

  RelayResult Run() {
    for (;;) {
      if (freqhaven::platform::HangupSignalled()) return EndEarly(RelayEnd::kSignal);
      // SIGCHLD wakes the wait; a time-out looks again in any case.
      if (lookForExit_ && !state_.childDone) {
        if (freqhaven::platform::ChildHasExited(ends_.child)) TakeChildsEnd();
        else if (freqhaven::platform::ChildIsStopped(ends_.child)) return EndEarly(RelayEnd::kChildStopped);
      }
      lookForExit_ = false;
      if (state_.childDone && (state_.lineGone || mover_.Flushed()))
        return {state_.lineGone ? RelayEnd::kHangUp : RelayEnd::kChildExited, status_};
      const double now = SecondsNow();
      mover_.Look(state_, now);
      if (state_.lineGone) {
        if (now - state_.goneSince > kGoneGraceSeconds) return {RelayEnd::kHangUp, EndSz()};
      } else if (state_.armed && now >= WatchdogAt()) {
        return EndEarly(RelayEnd::kWatchdog);
      } else if (BatchDone(now)) {
        return {RelayEnd::kBatchEnded, EndSz()};  // no cancel: the receiver has its file
      } else if (!state_.armed && now - state_.lastMoved >= options_.stallSeconds) {
        return EndEarly(RelayEnd::kStalled);
      }
      Wait(now);
    }
  }

 private:
  // The time by which the receiver must have answered; one that speaks
  // right at it still gets sz's reply.
  double WatchdogAt() const { return std::max(state_.start + options_.idleSeconds, state_.answerGraceUntil); }

  double BatchDeadline() const { return std::max(state_.lastMoved, state_.batchEndAt) + kBatchEndSeconds; }

  // YMODEM's closing header has reached the line and nothing has moved for
  // kBatchEndSeconds since.
  bool BatchDone(double now) const { return state_.batchEndAt >= 0 && mover_.Flushed() && now >= BatchDeadline(); }

  // Until the nearest deadline, a signal, or whatever the mover waits for;
  // then every move there is.
  void Wait(double now) {
    pollfd fds[1 + kMoverFds];
    fds[0] = {ends_.signalFd, POLLIN, 0};
    for (int i = 1; i <= kMoverFds; ++i) fds[i] = {-1, 0, 0};
    mover_.Want(state_, fds + 1);
    double until = state_.lineGone ? state_.goneSince + kGoneGraceSeconds
                   : state_.armed  ? WatchdogAt()
                                   : state_.lastMoved + options_.stallSeconds;
    if (state_.batchEndAt >= 0) until = std::min(until, BatchDeadline());
    // Whole milliseconds, rounded up, and never more than the longest wait:
    // no conversion of a long time can overflow.
    const double leftMs = std::clamp((until - now) * 1000 + 1, 0.0, static_cast<double>(mover_.LongestWaitMs()));
    const Woken woken = WaitTurn(fds, 1 + kMoverFds, static_cast<int>(leftMs));
    if (!woken.ready || woken.signalled) lookForExit_ = true;
    if (woken.ready) mover_.Move(state_, fds + 1);
  }

  // sz has exited: whatever of its group is left is ended before sz is
  // reaped, then the mover takes what it still wrote.
  void TakeChildsEnd() {
    status_ = freqhaven::platform::StopProcessGroup(ends_.child, 0);
    state_.childDone = true;
    mover_.ChildEnded(state_);
  }

  // Ends sz's group (killed outright when sz has the line) and reaps sz.
  int EndSz() {
    if (state_.childDone) return status_;
    state_.childDone = true;
    if (mover_.SzHasLine()) {
      freqhaven::platform::SignalProcessGroup(ends_.child, SIGKILL);
      return status_ = freqhaven::platform::StopProcessGroup(ends_.child, 0);
    }
    return status_ = freqhaven::platform::StopProcessGroup(ends_.child, kStopGraceMs);
  }

  // dsz ends the transfer: sz's group goes (at once if it has the line;
  // told to, if not), the caller's program is told the transfer is over if
  // it ever spoke and its line is still there, and whatever of sz's group
  // lingers is killed.
  RelayResult EndEarly(RelayEnd end) {
    if (!state_.childDone) {
      if (mover_.SzHasLine()) {
        EndSz();
      } else {
        freqhaven::platform::SignalProcessGroup(ends_.child, SIGTERM);
        // A stopped sz takes its SIGTERM only once continued.
        freqhaven::platform::SignalProcessGroup(ends_.child, SIGCONT);
      }
    }
    mover_.Look(state_, SecondsNow());  // sz's last report counts
    if (mover_.ReceiverSpoke(state_) && !state_.lineGone) {
      // The receiver has not answered what sz sent last: its answer first.
      if (options_.lockStep && mover_.AnswerOwed()) WaitForAnswer(ends_.lineIn, kAnswerWaitMs);
      SendCancel(ends_.lineOut, mover_.TakeCancel(), kCancelWaitMs);
    }
    return {end, EndSz()};
  }

  const TransferEnds ends_;
  const RelayOptions& options_;
  TransferMover& mover_;
  TransferState state_;
  bool lookForExit_ = true;
  int status_ = 0;  // sz's wait status, once reaped
};

}  // namespace

bool TransferState::MarkLineGone() {
  if (lineGone) return false;
  lineGone = true;
  goneSince = SecondsNow();
  return true;
}

void PassToSz(int fd, std::string& pending) {
  const ssize_t n = write(fd, pending.data(), pending.size());
  if (n > 0) pending.erase(0, static_cast<size_t>(n));
  else if (n < 0 && errno != EINTR && errno != EAGAIN) pending.clear();
}

bool ReadEnded(ssize_t n) { return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN); }

RelayResult RunTransferLoop(const TransferEnds& ends, const RelayOptions& options, TransferMover& mover) {
  return TransferLoop(ends, options, mover).Run();
}

void DrainLine(int fd, double seconds) {
  if (!isatty(fd)) return;
  int left = 0, before = -1;
  double lastProgress = SecondsNow();
  while (!freqhaven::platform::HangupSignalled() && ioctl(fd, TIOCOUTQ, &left) == 0 && left > 0) {
    if (before < 0 || left < before) lastProgress = SecondsNow();
    before = left;
    if (SecondsNow() - lastProgress >= seconds) break;
    // A terminal tells no descriptor when its queue empties: it is looked
    // at every kDrainLookMs, and a signal cuts the look short.
    pollfd p{freqhaven::platform::SignalWakeFd(), POLLIN, 0};
    WaitTurn(&p, p.fd >= 0 ? 1 : 0, kDrainLookMs);
  }
}

}  // namespace dsz
