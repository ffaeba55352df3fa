// Nagle's algorithm on a TCP line that sz works itself. A streaming ZMODEM
// writes a kilobyte at a time: with Nagle those writes gather into large
// packets, but each small write after a pause (the handshakes as it starts,
// the file's header, the last data before ZEOF) waits for the caller's
// delayed ACK: 40 ms from Linux, 200 ms from some systems. So the line
// sends at once while sz talks and gathers while it streams.
#pragma once

#include <cstdint>

namespace dsz {

// TCP_NODELAY on `fd` while the guard lasts, then as it was; nothing on a
// line that is no TCP socket. Set may be called from another thread.
class NoDelay {
 public:
  explicit NoDelay(int fd);
  ~NoDelay();
  NoDelay(const NoDelay&) = delete;
  NoDelay& operator=(const NoDelay&) = delete;
  // Sends each write at once (on), or lets them gather (off). Turning it
  // on also sends at once what Nagle was holding.
  void Set(bool on);

 private:
  int fd_;
  int was_ = 0;
  bool tcp_ = false;
  bool on_ = false;
};

// When a ZMODEM of `fileSize` bytes wants each write sent at once, from
// what sz has reported sent, and how soon its next report must be looked
// at: the end of the data must not wait for a gathered look. No I/O.
class StreamNoDelay {
 public:
  // The last bytes of the file, sent at once with what follows them.
  static constexpr uint64_t kTailBytes = 8192;
  // How long reports may gather while the end is far off.
  static constexpr int kGatherMs = 20;

  explicit StreamNoDelay(uint64_t fileSize) : fileSize_(fileSize) {}

  struct Step {
    bool noDelay;
    int gatherMs;  // 0: the next report as it comes
  };
  // sz has reported `sent` bytes at `now` (seconds).
  Step Next(uint64_t sent, double now);

 private:
  uint64_t fileSize_;
  bool started_ = false;
  uint64_t firstSent_ = 0;
  double firstAt_ = 0;
};

}  // namespace dsz
