// The rlogin protocol on a line of the form rlogin:fd:N, as door servers
// and rlogin clients speak it: the client's handshake at the start, and
// the window-size messages a client may put among the caller's keys.
// Everything else is the caller's bytes as they are, both ways.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace freqhaven::platform {

struct RloginHandshake {
  std::string clientUser;  // the caller's user on the client's system
  std::string serverUser;  // who to be here: door servers put the caller's name
  std::string terminal;    // "xterm/38400"
};

// A field longer than this, or a handshake slower than this, is broken.
inline constexpr size_t kMostRloginField = 256;
inline constexpr int kRloginHandshakeMs = 10000;

// Reads the client's handshake from `fd` (a NUL, then the client user, the
// server user and the terminal/speed, each ended by a NUL) and answers it
// with one NUL. A handshake that is broken, too long or not whole within
// `timeoutMs`, a hang-up, SIGHUP or SIGTERM: the line is shut down and
// CarrierLost thrown.
RloginHandshake ReadRloginHandshake(int fd, int timeoutMs = kRloginHandshakeMs);

// The caller's name the handshake gives: the server user, or the client
// user when that is empty.
std::string RloginCallerName(const RloginHandshake& handshake);

// Takes the client's window-size messages (FF FF 's' 's' and eight bytes
// of size) out of what the caller sends, across reads. Bytes that may
// begin one wait for the next read to tell. A line feed is Enter (CR), one
// after a CR nothing: a client that leaves its terminal in line mode
// (PuTTY's plink) ends each line with LF, as the pseudo-terminal of an
// rlogin server would take it.
class RloginWindowFilter {
 public:
  // Appends `wire` without its window messages to `keys`.
  void Filter(std::string_view wire, std::string& keys);

 private:
  void Key(char c, std::string& keys);
  size_t matched_ = 0;  // bytes of a message's FF FF s s seen so far
  size_t skip_ = 0;     // bytes of a message's size still to drop
  bool afterCr_ = false;
};

}  // namespace freqhaven::platform
