#include "dsz/relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/codec/telnet_protocol.h"
#include "dsz/line_cancel.h"
#include "dsz/seconds_now.h"
#include "dsz/transfer_loop.h"
#include "dsz/transfer_rules.h"

namespace dsz {
namespace {

// Every byte both ways through dsz; the transfer loop waits for it.
class RelayMover : public TransferMover {
 public:
  RelayMover(const RelayEnds& ends, const RelayOptions& options) : ends_(ends), options_(options) {
    if (options_.telnet) {
      codec_ = *options_.telnet;
      codec_.ForTransfer();
    }
  }

  void Want(const TransferState& state, pollfd* fds) override {
    const bool lineUp = !state.lineGone;
    fds[0] = {lineUp && toChild_.size() < kToChildCap ? ends_.lineIn : -1, POLLIN, 0};
    fds[1] = {lineUp && !toLine_.empty() ? ends_.lineOut : -1, POLLOUT, 0};
    fds[2] = {childOpen_ && toLine_.size() < kToLineCap ? ChildOut() : -1, POLLIN, 0};
    fds[3] = {childOpen_ && !toChild_.empty() ? ends_.childFd : -1, POLLOUT, 0};
  }

  // What is read is passed on at once, not after another wait: these
  // protocols wait for every answer, so a wait here is paid per block.
  void Move(TransferState& state, const pollfd* fds) override {
    if (fds[0].revents) ReadLine(state);
    if (fds[2].revents) ReadChild(state);
    if (!toLine_.empty() && !state.lineGone) WriteLine(state);
    if (!toChild_.empty() && childOpen_) PassToSz(ends_.childFd, toChild_);
  }

  // sz has exited: all it wrote is in its pipe or socket now.
  void ChildEnded(TransferState& state) override {
    char buffer[16384];
    while (childOpen_) {
      const ssize_t n = read(ChildOut(), buffer, sizeof buffer);
      if (n > 0) TakeChildBytes(state, std::string_view(buffer, static_cast<size_t>(n)));
      else if (n < 0 && errno == EINTR) continue;
      else childOpen_ = false;  // the end, or nothing more for now
    }
  }

  bool Flushed() const override { return toLine_.empty(); }
  bool SzHasLine() const override { return false; }
  bool ReceiverSpoke(const TransferState&) const override { return callerSpoke_; }
  bool AnswerOwed() const override { return lastChildByte_ >= lastCallerByte_; }
  int LongestWaitMs() const override { return kLongestWaitMs; }

  std::string TakeCancel() override {
    toLine_.clear();
    std::string cancel;
    if (options_.telnet) codec_.Encode(kCancel, cancel);
    else cancel = kCancel;
    return cancel;
  }

 private:
  // The caller's bytes, for sz.
  void ReadLine(TransferState& state) {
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
      lastCallerByte_ = state.lastMoved = SecondsNow();
      state.answerGraceUntil = lastCallerByte_ + 2;
    } else if (ReadEnded(n)) {
      LineGone(state);
    }
  }

  // Where sz's bytes come from.
  int ChildOut() const { return ends_.childOut >= 0 ? ends_.childOut : ends_.childFd; }

  // sz's bytes, for the caller.
  void ReadChild(TransferState& state) {
    char buffer[65536];
    const ssize_t n = read(ChildOut(), buffer, sizeof buffer);
    if (n > 0) {
      // sz answering what the caller sent: the transfer is under way.
      // Stray keys alone do not disarm the watchdog (sz ignores them).
      if (callerSpoke_) state.armed = false;
      lastChildByte_ = SecondsNow();
      TakeChildBytes(state, std::string_view(buffer, static_cast<size_t>(n)));
    } else if (ReadEnded(n)) {
      childOpen_ = false;  // sz closed its end; its exit comes by its pid
    }
  }

  // YMODEM's closing header: block 0 whose file name is empty, the first
  // write after the EOT (a write of its own: sz waits for its answer).
  void LookForBatchEnd(TransferState& state, std::string_view bytes) {
    if (!options_.batch || state.batchEndAt >= 0) return;
    if (eotSent_ && bytes.size() == 133 && bytes.substr(0, 4) == std::string_view("\x01\x00\xff\x00", 4))
      state.batchEndAt = SecondsNow();
    eotSent_ = bytes == "\x04";
  }

  void TakeChildBytes(TransferState& state, std::string_view bytes) {
    LookForBatchEnd(state, bytes);
    if (state.lineGone) return;  // what sz still writes goes nowhere
    if (options_.telnet) codec_.Encode(bytes, toLine_);
    else toLine_.append(bytes);
  }

  void WriteLine(TransferState& state) {
    const ssize_t n = write(ends_.lineOut, toLine_.data(), toLine_.size());
    if (n > 0) {
      toLine_.erase(0, static_cast<size_t>(n));
      state.lastMoved = SecondsNow();  // the line took bytes: a slow line is no stall
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      LineGone(state);
    }
  }

  // The caller's side has gone: sz sees the end of its input and stops by
  // itself; nothing more is sent.
  void LineGone(TransferState& state) {
    if (!state.MarkLineGone()) return;
    toChild_.clear();
    toLine_.clear();
    shutdown(ends_.childFd, SHUT_WR);
  }

  const RelayEnds ends_;
  const RelayOptions& options_;
  bool callerSpoke_ = false;
  double lastCallerByte_ = 0;
  double lastChildByte_ = 0;  // sz's bytes last read
  bool childOpen_ = true;     // sz's output may still give bytes
  bool eotSent_ = false;      // sz's last write was YMODEM's EOT
  std::string toChild_, toLine_;
  freqhaven::platform::TelnetCodec codec_;
};

}  // namespace

RelayResult RelayTransfer(const RelayEnds& ends, const RelayOptions& options) {
  RelayMover mover(ends, options);
  return RunTransferLoop({ends.lineIn, ends.lineOut, ends.child, ends.signalFd}, options, mover);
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
