#include "dsz/relay.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/codec/telnet_protocol.h"
#include "dsz/line_cancel.h"
#include "dsz/seconds_now.h"
#include "dsz/transfer_rules.h"
#include "platform/child_stop_posix.h"
#include "platform/signal_state_posix.h"

namespace dsz {
namespace {

class Relay {
 public:
  Relay(const RelayEnds& ends, const RelayOptions& options)
      : ends_(ends), options_(options), start_(SecondsNow()), lastMoved_(start_) {
    if (options_.telnet) {
      codec_ = *options_.telnet;
      codec_.ForTransfer();
    }
  }

  RelayResult Run() {
    for (;;) {
      if (freqhaven::platform::HangupSignalled()) return EndEarly(RelayEnd::kSignal);
      // SIGCHLD wakes the wait; the time-outs look again in any case.
      if (lookForExit_ && !childDone_ && freqhaven::platform::ChildHasExited(ends_.child)) TakeChildsEnd();
      if (lookForExit_ && !childDone_ && freqhaven::platform::ChildIsStopped(ends_.child))
        return EndEarly(RelayEnd::kChildStopped);
      lookForExit_ = false;
      if (childDone_ && (toLine_.empty() || lineGone_)) {
        return {lineGone_ ? RelayEnd::kHangUp : RelayEnd::kChildExited, status_};
      }
      const double now = SecondsNow();
      if (lineGone_) {
        if (now - goneSince_ > kGoneGraceSeconds) return {RelayEnd::kHangUp, StopChild()};
      } else if (armed_ && now >= Deadline()) {
        return EndEarly(RelayEnd::kWatchdog);
      } else if (BatchDone(now)) {
        return {RelayEnd::kBatchEnded, StopChild()};
      } else if (!armed_ && now - lastMoved_ >= options_.stallSeconds) {
        return EndEarly(RelayEnd::kStalled);
      }
      Wait(now);
    }
  }

 private:
  // The time by which the receiver must have answered; one that speaks
  // right at it still gets sz's reply.
  double Deadline() const { return std::max(start_ + options_.idleSeconds, lastCallerByte_ + 2); }

  // YMODEM's closing header has reached the line and nothing has moved for
  // kBatchEndSeconds since.
  bool BatchDone(double now) const {
    return batchEndAt_ >= 0 && toLine_.empty() && now - std::max(lastMoved_, batchEndAt_) >= kBatchEndSeconds;
  }

  // One wait for whichever side can move, then every move there is.
  void Wait(double now) {
    const bool lineUp = !lineGone_;
    pollfd fds[5] = {
        {ends_.signalFd, POLLIN, 0},
        {lineUp && toChild_.size() < kToChildCap ? ends_.lineIn : -1, POLLIN, 0},
        {lineUp && !toLine_.empty() ? ends_.lineOut : -1, POLLOUT, 0},
        {childOpen_ && toLine_.size() < kToLineCap ? ChildOut() : -1, POLLIN, 0},
        {childOpen_ && !toChild_.empty() ? ends_.childFd : -1, POLLOUT, 0},
    };
    double until = lineGone_ ? goneSince_ + kGoneGraceSeconds
                   : armed_  ? Deadline()
                             : lastMoved_ + options_.stallSeconds;
    if (batchEndAt_ >= 0) until = std::min(until, std::max(lastMoved_, batchEndAt_) + kBatchEndSeconds);
    // Whole milliseconds, rounded up, and never more than the longest wait:
    // no conversion of a long time can overflow.
    const double leftMs = std::clamp((until - now) * 1000 + 1, 0.0, static_cast<double>(kLongestWaitMs));
    if (poll(fds, 5, static_cast<int>(leftMs)) <= 0) {
      lookForExit_ = true;
      return;
    }
    if (fds[0].revents) {
      freqhaven::platform::DrainSignalWake();
      lookForExit_ = true;
    }
    // What is read is passed on at once, not after another wait: these
    // protocols wait for every answer, so a wait here is paid per block.
    if (fds[1].revents) ReadLine();
    if (fds[3].revents) ReadChild();
    if (!toLine_.empty() && !lineGone_) WriteLine();
    if (!toChild_.empty() && childOpen_) WriteChild();
  }

  // The caller's bytes, for sz.
  void ReadLine() {
    char buffer[16384];
    const ssize_t n = read(ends_.lineIn, buffer, sizeof buffer);
    if (n > 0) {
      const std::string_view bytes(buffer, static_cast<size_t>(n));
      if (options_.telnet) {
        // The client's late requests are answered on the line in turn.
        std::string replies;
        codec_.Decode(bytes, toChild_, replies);
        toLine_ += replies;
      } else {
        toChild_.append(bytes);
      }
      callerSpoke_ = true;
      lastCallerByte_ = lastMoved_ = SecondsNow();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      LineGone();
    }
  }

  // Where sz's bytes come from.
  int ChildOut() const { return ends_.childOut >= 0 ? ends_.childOut : ends_.childFd; }

  // sz's bytes, for the caller.
  void ReadChild() {
    char buffer[65536];
    const ssize_t n = read(ChildOut(), buffer, sizeof buffer);
    if (n > 0) {
      // sz answering what the caller sent: the transfer is under way.
      if (callerSpoke_) armed_ = false;
      lastChildByte_ = SecondsNow();
      TakeChildBytes(std::string_view(buffer, static_cast<size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      childOpen_ = false;  // sz closed its end; its exit comes by its pid
    }
  }

  // YMODEM's closing header: block 0 whose file name is empty, the first
  // write after the EOT (a write of its own: sz waits for its answer).
  void LookForBatchEnd(std::string_view bytes) {
    if (!options_.batch || batchEndAt_ >= 0) return;
    if (eotSent_ && bytes.size() == 133 && bytes.substr(0, 4) == std::string_view("\x01\x00\xff\x00", 4))
      batchEndAt_ = SecondsNow();
    eotSent_ = bytes == "\x04";
  }

  void TakeChildBytes(std::string_view bytes) {
    LookForBatchEnd(bytes);
    if (lineGone_) return;  // what sz still writes goes nowhere
    if (options_.telnet) codec_.Encode(bytes, toLine_);
    else toLine_.append(bytes);
  }

  void WriteLine() {
    const ssize_t n = write(ends_.lineOut, toLine_.data(), toLine_.size());
    if (n > 0) {
      toLine_.erase(0, static_cast<size_t>(n));
      lastMoved_ = SecondsNow();  // the line took bytes: a slow line is no stall
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      LineGone();
    }
  }

  void WriteChild() {
    const ssize_t n = write(ends_.childFd, toChild_.data(), toChild_.size());
    if (n > 0) toChild_.erase(0, static_cast<size_t>(n));
    else if (n < 0 && errno != EINTR && errno != EAGAIN) toChild_.clear();
  }

  // The caller's side has gone: sz sees the end of its input and stops by
  // itself; nothing more is sent.
  void LineGone() {
    if (lineGone_) return;
    lineGone_ = true;
    toChild_.clear();
    toLine_.clear();
    shutdown(ends_.childFd, SHUT_WR);
    goneSince_ = SecondsNow();
  }

  // sz has exited: all it wrote is in the socket now. Whatever of its group
  // is left is ended before sz is reaped, then its last bytes are taken.
  void TakeChildsEnd() {
    status_ = freqhaven::platform::StopProcessGroup(ends_.child, 0);
    childDone_ = true;
    char buffer[16384];
    while (childOpen_) {
      const ssize_t n = read(ChildOut(), buffer, sizeof buffer);
      if (n > 0) TakeChildBytes(std::string_view(buffer, static_cast<size_t>(n)));
      else if (n < 0 && errno == EINTR) continue;
      else childOpen_ = false;  // the end, or nothing more for now
    }
  }

  int StopChild() {
    if (childDone_) return status_;
    childDone_ = true;
    return status_ = freqhaven::platform::StopProcessGroup(ends_.child, kStopGraceMs);
  }

  // dsz ends the transfer: sz's group is told to go, the caller's program
  // is told the transfer is over if it ever spoke and its line is still
  // there, and whatever of sz's group lingers is killed.
  RelayResult EndEarly(RelayEnd end) {
    if (!childDone_) {
      freqhaven::platform::SignalProcessGroup(ends_.child, SIGTERM);
      // A stopped sz takes its SIGTERM only once continued.
      freqhaven::platform::SignalProcessGroup(ends_.child, SIGCONT);
    }
    if (callerSpoke_ && !lineGone_) {
      // The receiver has not answered what sz sent last: its answer first.
      if (options_.lockStep && lastChildByte_ >= lastCallerByte_) WaitForAnswer(ends_.lineIn, kAnswerWaitMs);
      SendCancel();
    }
    return {end, StopChild()};
  }

  // What sz had not yet sent is dropped, and the cancel follows.
  void SendCancel() {
    toLine_.clear();
    std::string cancel;
    if (options_.telnet) codec_.Encode(kCancel, cancel);
    else cancel = kCancel;
    dsz::SendCancel(ends_.lineOut, cancel, kCancelWaitMs);
  }

  const RelayEnds ends_;
  const RelayOptions options_;
  const double start_;
  // Armed until the transfer is under way: sz has answered a byte of the
  // caller's receiver. Stray keys alone do not disarm it (sz ignores them).
  bool armed_ = true;
  bool callerSpoke_ = false;
  double lastCallerByte_ = 0;
  double lastChildByte_ = 0;  // sz's bytes last read
  double lastMoved_;  // a byte last read from or written to the line
  bool lineGone_ = false;
  double goneSince_ = 0;
  bool childOpen_ = true;  // sz's output may still give bytes
  bool childDone_ = false;  // sz reaped, `status_` its wait status
  bool lookForExit_ = true;
  bool eotSent_ = false;     // sz's last write was YMODEM's EOT
  double batchEndAt_ = -1;   // when sz sent the closing header
  int status_ = 0;
  std::string toChild_, toLine_;
  freqhaven::platform::TelnetCodec codec_;
};

}  // namespace

RelayResult RelayTransfer(const RelayEnds& ends, const RelayOptions& options) {
  return Relay(ends, options).Run();
}

void DrainLine(int fd, double seconds) {
  if (!isatty(fd)) return;
  int left = 0, before = -1;
  double lastProgress = SecondsNow();
  while (!freqhaven::platform::HangupSignalled() && ioctl(fd, TIOCOUTQ, &left) == 0 && left > 0) {
    if (before < 0 || left < before) lastProgress = SecondsNow();
    before = left;
    if (SecondsNow() - lastProgress >= seconds) break;
    pollfd p{freqhaven::platform::SignalWakeFd(), POLLIN, 0};
    poll(&p, p.fd >= 0 ? 1 : 0, 10);
    freqhaven::platform::DrainSignalWake();
  }
}

const char* EndMessage(RelayEnd end) {
  switch (end) {
    case RelayEnd::kWatchdog: return "dsz: the receiver never answered; transfer abandoned";
    case RelayEnd::kStalled: return "dsz: nothing has moved on the line; transfer abandoned";
    case RelayEnd::kSignal: return "dsz: stopped by a signal; transfer abandoned";
    case RelayEnd::kChildStopped: return "dsz: sz was stopped; transfer abandoned";
    case RelayEnd::kChildExited:
    case RelayEnd::kBatchEnded:
    case RelayEnd::kHangUp: break;
  }
  return "";
}

}  // namespace dsz
