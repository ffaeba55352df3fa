// dsz sits between the caller's line and sz: every byte passes through it,
// so it knows exactly whether the caller's receiver has answered and
// whether anything still moves on the line, and can end an sz whose caller
// never started the receive without a byte of its own reaching the line.
#pragma once

#include <sys/types.h>

#include <optional>

#include "common/codec/telnet_protocol.h"

namespace dsz {

struct RelayOptions {
  // XMODEM or YMODEM: the receiver answers every block, and an early end's
  // cancel waits for that answer (WaitForAnswer).
  bool lockStep = false;
  // How long sz may wait for the caller's receiver to answer.
  double idleSeconds = 60;
  // Once it has answered, how long no byte may move on the line either
  // way: a transfer under way always moves bytes; one whose receiver has
  // gone (its last ACK lost as it exited) or stopped reading does not.
  double stallSeconds = 30;
  // The line is a telnet socket whose negotiation the door has done: the
  // caller's telnet is decoded for sz (commands out, IAC IAC as 255) and
  // 255 is doubled in what sz sends, so a file holding it arrives whole;
  // the codec goes on from the door's state (CR NUL where the client
  // refused binary).
  std::optional<freqhaven::platform::TelnetCodec> telnet;
  // YMODEM batch: its closing header is looked for in what sz sends.
  bool batch = false;
};

// kChildStopped: sz was stopped (a terminal's job control, or SIGSTOP); a
// stopped sz moves nothing, so the transfer ends at once.
// kBatchEnded: sz had sent YMODEM's closing header, the file through, and
// the line then stood still for kBatchEndSeconds (transfer_rules.h): the
// receiver has gone with its file (C-Kermit's rb often exits without its
// last answer reaching the line), so sz is ended and the transfer counts
// as done.
enum class RelayEnd { kChildExited, kWatchdog, kStalled, kHangUp, kSignal, kChildStopped, kBatchEnded };


struct RelayResult {
  RelayEnd end;
  int childStatus;  // wait status of sz
};

// The descriptors and the child the relay works between.
struct RelayEnds {
  int lineIn, lineOut;  // the caller's line, non-blocking while the relay runs
  int childFd;          // dsz's end of sz's socket pair, non-blocking
  // sz, the leader of a process group of its own: ending the transfer
  // ends the group, so nothing sz started holds on.
  pid_t child;
  int signalFd;  // the platform's signal wake-up (SignalWakeFd())
  // The read end of the pipe that is sz's standard output, non-blocking;
  // -1: sz writes to the socket pair too.
  int childOut = -1;
};

// Relays, in the transfer loop (dsz/transfer_loop.h, which owns every end
// rule), until sz has exited and everything it wrote has reached the line,
// or the transfer is ended. When dsz ends a transfer whose receiver had
// spoken and whose line is still up, sz is told to go (SIGTERM, its group
// killed after kStopGraceMs) and the cancel reaches the caller.
RelayResult RelayTransfer(const RelayEnds& ends, const RelayOptions& options);

// What the end means for the sysop; empty for a transfer that ended by
// itself.
const char* EndMessage(RelayEnd end);

}  // namespace dsz
