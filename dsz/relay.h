// dsz sits between the caller's line and sz: every byte passes through it,
// so it knows exactly whether the caller's receiver has answered, and can
// end an sz whose caller never started the receive without a byte of its
// own reaching the line.
#pragma once

#include <sys/types.h>

namespace dsz {

struct RelayOptions {
  // How long sz may wait for the caller's receiver to answer.
  double idleSeconds = 60;
  // Once it has answered, how long no byte may move either way: a
  // transfer under way always moves bytes, one whose receiver has gone
  // (its last ACK lost as it exited) does not, and sz would wait minutes.
  double stallSeconds = 30;
  // A watchdog that fires ends sz and writes this on standard error.
  bool quiet = false;
  // The line is a telnet socket whose negotiation the door has done: the
  // caller's telnet is decoded for sz (commands out, IAC IAC as 255) and
  // 255 is doubled in what sz sends, so a file holding it arrives whole.
  bool telnet = false;
};

enum class RelayEnd { kChildExited, kWatchdog, kStalled, kHangUp, kSignal };

struct RelayResult {
  RelayEnd end;
  int childStatus;  // wait status of sz
};

// Relays between the line (`lineIn`, `lineOut`) and sz (`childFd`, its end
// of a socket pair) until sz has exited and everything it wrote has reached
// the line. `signalFd` is the platform's signal wake-up (SignalWakeFd()):
// SIGHUP or SIGTERM ends the transfer.
RelayResult RelayTransfer(int lineIn, int lineOut, int childFd, pid_t child, int signalFd,
                          const RelayOptions& options);

}  // namespace dsz
