#include "platform/caller_line_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/codec/line_form.h"
#include "common/retry_interrupted.h"
#include "common/run_error.h"
#include "platform/clock_posix.h"
#include "platform/private_writer_posix.h"
#include "platform/rlogin_handshake_posix.h"
#include "platform/signal_state_posix.h"
#include "platform/tcp_connect_posix.h"
#include "platform/tcp_line_options_posix.h"

namespace freqhaven::platform {
namespace {

// Output is held until a flush; a screen that grows past this is written
// early so memory stays small.
constexpr size_t kOutputLimit = 64 * 1024;
// The caller's bytes held at most: the door reads no more until the
// session has taken them, so a flood is held back by the kernel's flow
// control (a full socket window, a full tty), not by the door's memory.
constexpr size_t kInputLimit = 4096;
// Discarding type-ahead reads and drops at most this long; the rest of a
// flood is read as the session takes keys, between its watches.
constexpr long long kDiscardMs = 20;

// A caller's line is something that talks: a terminal or another character
// device, a FIFO or a socket. A regular file, a directory or a block device
// named where the line belongs (a mistyped form, a drop file or log passed
// by mistake, a shell's redirection of standard output) would have the
// title screen written over it, so it counts as a port that cannot be
// opened, before one byte goes out.
void CheckIsLine(int fd, const std::string& where) {
  struct stat st;
  if (fstat(fd, &st) != 0) throw RunError(kDeviceUnavailable, where + ": " + std::strerror(errno));
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return;
  const char* kind = S_ISREG(st.st_mode) ? "a regular file" : S_ISDIR(st.st_mode) ? "a directory"
                     : S_ISBLK(st.st_mode) ? "a block device" : "not a terminal, FIFO or socket";
  throw RunError(kDeviceUnavailable, where + ": " + kind + ", not a caller's line");
}

}  // namespace

std::string DropFileLineForm(int commType, int handle, bool rawSocket) {
  if (commType == 0 || handle < 0) return "stdio";
  struct stat st;
  // A BBS that hands over a telnet caller's socket leaves the telnet to
  // the door; anything else it hands over is raw bytes, and so is the
  // socket of a BBS that runs the caller's telnet itself.
  if (commType == 2 && !rawSocket && fstat(handle, &st) == 0 && S_ISSOCK(st.st_mode)) return TelnetSocketForm(handle);
  return "fd:" + std::to_string(handle);
}

void PosixCallerLine::UseDropFileLine(int commType, int handle, bool rawSocket) {
  haveDropFileLine_ = true;
  dropCommType_ = commType;
  dropHandle_ = handle;
  dropRawSocket_ = rawSocket;
}

PosixCallerLine::~PosixCallerLine() { RestoreSettings(); }

void PosixCallerLine::Open(int portNumber, int flowControl) {
  if (open_) return;
  // The command line's form wins; a set variable wins over the drop file.
  if (!lineForm_.empty() || (PortVariable(portNumber).empty() && haveDropFileLine_)) {
    const std::string form = !lineForm_.empty() ? lineForm_ : DropFileLineForm(dropCommType_, dropHandle_, dropRawSocket_);
    if (beforeDropFileOpen) beforeDropFileOpen(form);
    OpenForm(form, flowControl);
    return;
  }
  OpenForm(PortSetting(portNumber), flowControl);
}

void PosixCallerLine::OpenForm(const std::string& where, int flowControl) {
  if (open_) return;
  const CallerCharset charset = CallerCharsetSetting();
  const TcpKeepalive keepalive = KeepaliveForSeconds(KeepaliveSecondsSetting());
  const LineForm form = ParseLineForm(where);
  form_ = where;
  switch (form.kind) {
    case LineForm::Kind::kStdio:
      CheckIsLine(1, where);
      inFd_ = 0;
      outFd_ = 1;
      break;
    case LineForm::Kind::kFd:
    case LineForm::Kind::kTelnetFd:
    case LineForm::Kind::kRloginFd:
      if (fcntl(form.fd, F_GETFD) < 0) throw RunError(kDeviceUnavailable, where + ": " + std::strerror(errno));
      // A handle that names the door's own wake-up pipe would have the door
      // talk to itself for the whole idle time.
      if (IsSignalPipe(form.fd)) throw RunError(kDeviceUnavailable, where + ": not a caller's line");
      CheckIsLine(form.fd, where);
      inFd_ = outFd_ = form.fd;
      // The client's handshake comes before anything else on the line.
      if (form.kind == LineForm::Kind::kRloginFd) rloginName_ = RloginCallerName(ReadRloginHandshake(form.fd));
      break;
    case LineForm::Kind::kTcp: {
      std::string error;
      int fd = ConnectTcp(form.host, form.port, error);
      if (fd < 0) throw RunError(kDeviceUnavailable, where + ": " + error);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      inFd_ = outFd_ = fd;
      ownsFd_ = true;
      break;
    }
    case LineForm::Kind::kDevice: {
      // Never created or truncated: what the path names is looked at before
      // anything is written to it.
      int fd = open(where.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) throw RunError(kDeviceUnavailable, where + ": " + std::strerror(errno));
      try {
        CheckIsLine(fd, where);
      } catch (...) {
        close(fd);
        throw;
      }
      // Kept non-blocking, so a line held by flow control never blocks a
      // write past a hang-up signal; the protocol driver gets it blocking.
      inFd_ = outFd_ = fd;
      ownsFd_ = true;
      break;
    }
  }
  open_ = true;
  lost_ = false;
  struct stat st;
  isSocket_ = fstat(outFd_, &st) == 0 && S_ISSOCK(st.st_mode);
  inSocket_ = inFd_ == outFd_ ? isSocket_ : fstat(inFd_, &st) == 0 && S_ISSOCK(st.st_mode);
  // Each screen leaves in one write at a flush: sent at once, it never
  // waits for the caller's delayed ACK; a vanished caller is found by the
  // kernel's keepalive. A protocol driver may switch Nagle for its stream.
  if (isSocket_) SetTcpLineOptions(outFd_, keepalive);
  OpenPrivateWriter();
  codec_ = LineCodec(charset, form.kind == LineForm::Kind::kTelnetFd, form.kind == LineForm::Kind::kRloginFd);
  // The telnet offer goes at once: the client's mode depends on it.
  ClearOutput();
  out_ = codec_.Start();
  if (!out_.empty()) Flush();

  if (settings_.Save(inFd_)) {
    // Raw and 8-bit clean; speed, data bits, parity and stop bits stay.
    RawMode raw;
    raw.xonXoff = flowControl == 1 || flowControl == 3 ? Flow::kOn : Flow::kOff;
    raw.rtsCts = flowControl == 2 || flowControl == 3 ? Flow::kOn : Flow::kOff;
    // A line that keeps translating or taking flow-control bytes would
    // corrupt every screen and download: it counts as a port that cannot be
    // opened.
    if (!settings_.MakeRaw(raw)) {
      const int error = errno;
      settings_.Restore();
      throw RunError(kDeviceUnavailable, where + ": cannot be set raw: " + std::strerror(error));
    }
    int bits;
    // Modem lines count only where the line does not ignore them (CLOCAL
    // marks a direct connection).
    modemLines_ = ioctl(inFd_, TIOCMGET, &bits) == 0 && !(settings_.original().c_cflag & CLOCAL);
  }
}

void PosixCallerLine::RestoreSettings() { settings_.Restore(); }

// A terminal or pipe shared with the BBS (standard output, an inherited
// descriptor) stays blocking for the BBS; the door writes through a
// description of its own that does not block, so a caller who takes no
// output never holds a write. Sockets take MSG_DONTWAIT instead.
void PosixCallerLine::OpenPrivateWriter() {
  writeFd_ = outFd_;
  ownsWriteFd_ = false;
  if (isSocket_) return;
  const int fd = platform::OpenPrivateWriter(outFd_);
  if (fd < 0) return;
  writeFd_ = fd;
  ownsWriteFd_ = true;
}

void PosixCallerLine::ClearOutput() {
  out_.clear();
  outPos_ = 0;
  stalled_ = false;
}

void PosixCallerLine::Lost() {
  lost_ = true;
  ClearOutput();
  throw CarrierLost();
}

void PosixCallerLine::CheckCarrier() {
  if (HangupSignalled() || lost_) Lost();
  if (!open_) return;
  if (modemLines_) {
    int bits = 0;
    if (ioctl(inFd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) Lost();
  }
}

void PosixCallerLine::Send(std::string_view bytes) {
  CheckCarrier();
  if (!open_) return;
  codec_.Outgoing(bytes, out_);
  if (out_.size() - outPos_ >= kOutputLimit) Flush();
}

ssize_t PosixCallerLine::WriteSome(const char* data, size_t size) {
  if (isSocket_) {
    ssize_t n = send(writeFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    isSocket_ = false;
  }
  return write(writeFd_, data, size);
}

void PosixCallerLine::ResumeNonBlocking() {
  if (ownsFd_ && outFd_ >= 0) fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
}

// The session's watches while output waits: the hook at least every slice,
// and without one the caller counts as gone after kCallerGoneMs.
void PosixCallerLine::ServeWait(long long nowMs) {
  if (!stalled_ || nowMs - hookRanMs_ < kOutputWaitSliceMs) return;
  hookRanMs_ = nowMs;
  const long long stalledMs = nowMs - stalledSinceMs_;
  if (!waitHook_) {
    if (stalledMs >= kCallerGoneMs) Lost();
    return;
  }
  try {
    waitHook_(stalledMs);
  } catch (const CarrierLost&) {
    lost_ = true;
    ClearOutput();
    throw;
  }
}

// Held by flow control (or a full socket): waits a slice for room, a
// hang-up or a signal.
void PosixCallerLine::WaitForRoom() {
  const long long now = MonotonicMs();
  if (!stalled_) {
    stalled_ = true;
    stalledSinceMs_ = hookRanMs_ = now;
  }
  pollfd p[2] = {{writeFd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
  int r = poll(p, p[1].fd >= 0 ? 2 : 1, kOutputWaitSliceMs);
  if (r > 0 && p[1].revents) DrainSignalWake();
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) Lost();
  CheckCarrier();
  ServeWait(MonotonicMs());
}

void PosixCallerLine::Flush() {
  CheckCarrier();
  // A line that could not be made non-blocking waits for room first, so a
  // write is only begun where the line takes bytes.
  const bool blocking = !isSocket_ && !(fcntl(writeFd_, F_GETFL) & O_NONBLOCK);
  // The hook may send and flush in turn: everything here is the line's own
  // state, so a flush inside it goes on where this one stood.
  while (outPos_ < out_.size()) {
    if (blocking) {
      pollfd p{writeFd_, POLLOUT, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) {
        WaitForRoom();
        continue;
      }
    }
    const ssize_t n = RetryInterrupted(
        [&] { return WriteSome(out_.data() + outPos_, std::min<size_t>(out_.size() - outPos_, blocking ? 256 : kOutputLimit)); });
    if (n > 0) {
      outPos_ += n;
      if (stalled_) {
        // Bytes moved: a slow line is no stalled one, but its watches still run.
        stalledSinceMs_ = MonotonicMs();
        ServeWait(stalledSinceMs_);
      }
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      WaitForRoom();
      continue;
    }
    Lost();  // EIO, EPIPE, ECONNRESET: the far end is gone
  }
  ClearOutput();
}

void PosixCallerLine::Push() {
  while (outPos_ < out_.size()) {
    const ssize_t n = RetryInterrupted([&] { return WriteSome(out_.data() + outPos_, out_.size() - outPos_); });
    if (n > 0) {
      outPos_ += n;
    } else {
      break;  // full or failed: the next flush waits or finds the loss
    }
  }
  if (outPos_ >= out_.size()) ClearOutput();
}

size_t PosixCallerLine::Fill() {
  if (inPos_ >= in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  const size_t held = in_.size() - inPos_;
  // Answers the caller does not take hold the reading too, so a flood of
  // telnet requests cannot grow the output.
  if (held >= kInputLimit || out_.size() - outPos_ >= kOutputLimit) return 0;
  if (inPos_ > 0) {
    in_.erase(0, inPos_);
    inPos_ = 0;
  }
  char buf[kInputLimit];
  ssize_t n;
  if (inSocket_) {
    // A socket is read at once, without a poll first: empty, it says so.
    n = RetryInterrupted([&] { return recv(inFd_, buf, kInputLimit - held, MSG_DONTWAIT); });
  } else {
    pollfd p{inFd_, POLLIN, 0};
    if (RetryInterrupted([&] { return poll(&p, 1, 0); }) <= 0) return 0;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Lost();
      return 0;
    }
    n = RetryInterrupted([&] { return read(inFd_, buf, kInputLimit - held); });
  }
  if (n > 0) {
    std::string replies;
    codec_.Incoming(std::string_view(buf, n), in_, replies);
    // Telnet answers go out at once, as far as the line takes them.
    if (!replies.empty()) {
      out_ += replies;
      Push();
    }
    return static_cast<size_t>(n);
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  Lost();  // end of file, EIO, a reset: hung up
}

void PosixCallerLine::DiscardInput() {
  if (!open_) return;
  CheckCarrier();
  in_.clear();
  inPos_ = 0;
  if (!inSocket_ && isatty(inFd_)) tcflush(inFd_, TCIFLUSH);
  // What a socket or pipe still holds, a bufferful at a time and for a
  // bounded time: the rest of a flood is read as keys, between the watches.
  const long long until = MonotonicMs() + kDiscardMs;
  while (Fill() > 0) {
    in_.clear();
    inPos_ = 0;
    if (MonotonicMs() >= until) break;
  }
  in_.clear();
  inPos_ = 0;
}

bool PosixCallerLine::InputWaiting() {
  CheckCarrier();
  if (!open_) return false;
  if (inPos_ < in_.size()) return true;
  Fill();
  return inPos_ < in_.size();
}

unsigned char PosixCallerLine::ReadByte() {
  if (inPos_ >= in_.size()) return 0;
  return static_cast<unsigned char>(in_[inPos_++]);
}

std::string PosixCallerLine::TakeInput() {
  if (!InputWaiting()) return {};
  std::string bytes = in_.substr(inPos_);
  in_.clear();
  inPos_ = 0;
  return bytes;
}

bool PosixCallerLine::CarrierPresent() {
  if (!open_ || lost_ || HangupSignalled()) return false;
  if (modemLines_) {
    int bits = 0;
    return ioctl(inFd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD);
  }
  pollfd p{inFd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  return true;
}

void PosixCallerLine::HangUp() {
  if (!open_) return;
  ClearOutput();
  lost_ = true;
  if (isSocket_) {
    shutdown(outFd_, SHUT_RDWR);
    return;
  }
  if (!isatty(inFd_)) return;
  // DTR down: by the modem-line request where the line has one, and by
  // the speed 0 that asks every tty driver to hang up.
  int dtr = TIOCM_DTR;
  const bool dropped = ioctl(inFd_, TIOCMBIC, &dtr) == 0;
  termios t;
  if (tcgetattr(inFd_, &t) == 0) {
    cfsetospeed(&t, B0);
    tcsetattr(inFd_, TCSANOW, &t);
  }
  // Long enough for a modem to see it before the line's settings (and
  // DTR with them) are given back.
  if (dropped) usleep(500 * 1000);
}

void PosixCallerLine::Close() {
  if (!open_) return;
  if (!lost_) {
    try {
      Flush();
    } catch (const CarrierLost&) {
    }
  }
  RestoreSettings();
  if (ownsWriteFd_) close(writeFd_);
  if (ownsFd_) close(inFd_);
  ownsFd_ = ownsWriteFd_ = false;
  open_ = false;
  inFd_ = outFd_ = writeFd_ = -1;
}

}  // namespace freqhaven::platform
