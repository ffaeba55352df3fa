// The rlogin protocol on a line of the form rlogin:fd:N, as door servers
// and rlogin clients speak it: the client's handshake at the start, and
// the window-size messages a client may put among the caller's keys.
// Everything else is the caller's bytes as they are, both ways. Pure logic
// over byte strings: reading the socket is the platform's.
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

// A field longer than this is broken.
inline constexpr size_t kMostRloginField = 256;

// The client's handshake, read from its bytes in pieces of any size: a
// NUL, then the client user, the server user and the terminal/speed, each
// ended by a NUL.
class RloginHandshakeParser {
 public:
  enum class Step { kMore, kWhole, kBroken };

  // Takes the handshake's bytes from the front of `bytes` and gives how
  // many it took: once the handshake is whole, the rest is the caller's,
  // left over for the line. A first byte that is no NUL or a field too
  // long breaks it; nothing is taken after that.
  size_t Take(std::string_view bytes);

  Step step() const { return step_; }
  // The fields read so far; all of them once step() is kWhole.
  const RloginHandshake& handshake() const { return handshake_; }

 private:
  Step step_ = Step::kMore;
  bool started_ = false;  // the leading NUL came
  size_t field_ = 0;      // the field being read: client user, server user, terminal
  RloginHandshake handshake_;
};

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
