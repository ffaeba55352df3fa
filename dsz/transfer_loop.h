// The one wait of a transfer: sz's exit, the signals, the deadlines and
// whatever descriptors the mover works, in one poll, and every rule by
// which a transfer ends, whichever way sz meets the line. The movers (sz
// beside the line, fed, relayed) only say what they wait for and move what
// is ready; they never wait themselves.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <string>

#include "dsz/line_cancel.h"
#include "dsz/relay.h"

namespace dsz {

// What the loop knows of the transfer; the mover tells it what moved.
struct TransferState {
  double start = 0;
  // Armed until the receiver has answered: its silence until then is the
  // watchdog's, a still line after it a stall.
  bool armed = true;
  double lastMoved = 0;        // a byte last seen moving on the line
  double answerGraceUntil = 0;  // the watchdog waits at least this long
  bool lineGone = false;
  double goneSince = 0;
  double batchEndAt = -1;  // when YMODEM's closing header went out
  bool childDone = false;  // sz reaped

  // The caller's side has gone (now); false if it had already.
  bool MarkLineGone();
};

// What movers share: a write to sz's input of what it takes now (should
// it fail, what waits is dropped: sz is going), and whether a read's
// result `n` says the descriptor has ended (not merely nothing to read).
void PassToSz(int fd, std::string& pending);
bool ReadEnded(ssize_t n);

// The most descriptors a mover waits on.
inline constexpr int kMoverFds = 4;

class TransferMover {
 public:
  virtual ~TransferMover() = default;
  // Fills `fds` (kMoverFds of them, each preset to -1) with what it waits
  // for now.
  virtual void Want(const TransferState& state, pollfd* fds) = 0;
  // Moves what the wait found ready in `fds`.
  virtual void Move(TransferState& state, const pollfd* fds) = 0;
  // Once a turn, before the rules: what moved that no descriptor tells.
  virtual void Look(TransferState&, double /*now*/) {}
  // sz has been reaped: its last bytes, if the mover carries them.
  virtual void ChildEnded(TransferState&) {}
  // Nothing of sz's waits in the mover for the line.
  virtual bool Flushed() const { return true; }
  // sz works the line itself: an early end kills it outright, so that not
  // a byte more of its own reaches the line. Else it is asked to go.
  virtual bool SzHasLine() const = 0;
  // Whether the caller's receiver has spoken, so is owed the cancel.
  virtual bool ReceiverSpoke(const TransferState& state) const = 0;
  // XMODEM or YMODEM: whether the receiver's answer to sz's last block is
  // still to come (the cancel waits for it).
  virtual bool AnswerOwed() const { return true; }
  // The cancel as the line carries it; what sz had not yet sent is dropped.
  virtual std::string TakeCancel() { return kCancel; }
  // The longest single wait: the mover's sampling, else every deadline is
  // still looked at this often.
  virtual int LongestWaitMs() const = 0;
};

struct TransferEnds {
  int lineIn, lineOut;  // the caller's line
  pid_t child;          // sz, the leader of a process group of its own
  int signalFd;         // the platform's signal wake-up (SignalWakeFd())
};

// Runs the transfer until sz has exited (and the mover has passed on all it
// wrote), or until it is ended: SIGHUP or SIGTERM, a stopped sz, the
// receiver's silence, a stall, YMODEM's unanswered closing header, the line
// gone. sz's exit is seen by its pid (SIGCHLD wakes the wait), never by its
// descriptors, which a leftover child may hold.
RelayResult RunTransferLoop(const TransferEnds& ends, const RelayOptions& options, TransferMover& mover);

// Waits until what was written to the terminal `fd` has gone out, for as
// long as it keeps going out: `seconds` without progress end the wait, as
// do SIGHUP and SIGTERM. A line that is no terminal returns at once.
void DrainLine(int fd, double seconds);

}  // namespace dsz
