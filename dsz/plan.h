// How dsz sends a file, decided from what it knows before sz starts: the
// kind of the caller's line, the protocol and whether the sysop sees
// progress. One row of a table per case, no I/O: a change of how a case
// is sent is a change of its row.
#pragma once

namespace dsz {

enum class LineKind {
  kTerminal,      // standard input and output both terminals
  kRawSocket,     // both sockets, no telnet to speak
  kTelnetSocket,  // a socket whose telnet the door has negotiated
  kOther,         // pipes, files, anything else
};

enum class Protocol { kXmodem, kYmodem, kZmodem };

// How sz's input and output meet the caller's line.
enum class Meeting {
  // sz works the line itself, dsz watches from beside it: a socket that
  // needs no translating, or a terminal for XMODEM and YMODEM (lrzsz
  // flushes no input as it starts them, and their last bytes have been
  // answered before sz exits and flushes the line).
  kBeside,
  // sz writes the line itself and reads it through dsz (a socket pair):
  // a terminal's ZMODEM. lrzsz's ZMODEM start flushes what it reads from
  // (the receiver's first answer, sent during the door's pause) and its
  // exit flushes it again (often sz's own last "OO"); those meet dsz's
  // socket, and sz's stream goes out with no copy.
  kFed,
  // Every byte passes through dsz: a telnet line (its commands out, 255
  // doubled), and a line that is neither a terminal nor a socket.
  kRelay,
};

// What works the line beside sz while the transfer runs.
enum class Mover {
  kNone,   // sz has the line; dsz only watches
  kFeed,   // the caller's bytes passed on to sz
  kRelay,  // every byte, both ways
};

struct Plan {
  Meeting meeting;
  Mover mover;
  // sz told to report its progress (-vv): lrzsz reports by itself only when
  // its standard output and standard error differ in kind, and relayed
  // both are pipes.
  bool verbose;
  // sz's reports read even with no sysop's screen: beside sz they are how
  // dsz sees the transfer go.
  bool readReports;
  // Nagle's switch on a TCP line that carries sz's ZMODEM (sz's own writes,
  // or the relay's of them), following its reports (StreamNoDelay): its
  // talk at once, its stream gathered. Without reports it stays on.
  bool streamNoDelay;
  // The relay's writes each sent at once (TCP_NODELAY for the transfer).
  bool relayNoDelay;
  // dsz and sz on one processor: relayed XMODEM and YMODEM take turns.
  bool oneProcessor;
  // sz's group takes the foreground of dsz's controlling terminal: sz
  // reads the line itself.
  bool lendForeground;
};

Plan MakePlan(LineKind line, Protocol protocol, bool progressShown);

}  // namespace dsz
