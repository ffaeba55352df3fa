#include "platform/caller_line_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/run_error.h"
#include "platform/line_form.h"
#include "platform/rlogin_handshake.h"
#include "platform/signal_state_posix.h"
#include "platform/tcp_connect_posix.h"

namespace freqhaven::platform {
namespace {

// Output is held until a flush; a screen that grows past this is written
// early so memory stays small.
constexpr size_t kOutputLimit = 64 * 1024;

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
  const LineForm form = ParseLineForm(where);
  form_ = where;
  switch (form.kind) {
    case LineForm::Kind::kStdio:
      inFd_ = 0;
      outFd_ = 1;
      break;
    case LineForm::Kind::kFd:
    case LineForm::Kind::kTelnetFd:
    case LineForm::Kind::kRloginFd:
      if (fcntl(form.fd, F_GETFD) < 0) throw RunError(kDeviceUnavailable, where + ": " + std::strerror(errno));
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
      int fd = open(where.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) throw RunError(kDeviceUnavailable, where + ": " + std::strerror(errno));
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
  codec_ = LineCodec(charset, form.kind == LineForm::Kind::kTelnetFd, form.kind == LineForm::Kind::kRloginFd);
  // The telnet offer goes at once: the client's mode depends on it.
  out_ = codec_.Start();
  if (!out_.empty()) Flush();

  if (settings_.Save(inFd_)) {
    termios t = settings_.original();
    // Raw and 8-bit clean; speed, data bits, parity and stop bits stay.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD;
    t.c_cflag &= ~CRTSCTS;
    if (flowControl == 1 || flowControl == 3) t.c_iflag |= IXON | IXOFF;
    if (flowControl == 2 || flowControl == 3) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    settings_.Apply(t);
    int bits;
    // Modem lines count only where the line does not ignore them (CLOCAL
    // marks a direct connection).
    modemLines_ = ioctl(inFd_, TIOCMGET, &bits) == 0 && !(settings_.original().c_cflag & CLOCAL);
  }
}

void PosixCallerLine::RestoreSettings() { settings_.Restore(); }

void PosixCallerLine::Lost() {
  lost_ = true;
  out_.clear();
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
  if (out_.size() >= kOutputLimit) Flush();
}

ssize_t PosixCallerLine::WriteSome(const char* data, size_t size) {
  if (isSocket_) {
    ssize_t n = send(outFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    isSocket_ = false;
  }
  return write(outFd_, data, size);
}

void PosixCallerLine::ResumeNonBlocking() {
  if (ownsFd_ && outFd_ >= 0) fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
}

// Held by flow control (or a full socket): waits for room, or a hang-up.
// True when there is room to write.
bool PosixCallerLine::WaitForRoom() {
  pollfd p[2] = {{outFd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
  int r = poll(p, p[1].fd >= 0 ? 2 : 1, modemLines_ ? 500 : -1);
  if (r > 0 && p[1].revents) DrainSignalWake();
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) Lost();
  CheckCarrier();
  return (p[0].revents & POLLOUT) != 0;
}

void PosixCallerLine::Flush() {
  CheckCarrier();
  size_t off = 0;
  // A line shared with the BBS (standard output, an inherited descriptor)
  // stays blocking: a write begun while it is full or held by flow control
  // would only be restarted by a hang-up signal, so wait for room first.
  bool blocking = !isSocket_ && !(fcntl(outFd_, F_GETFL) & O_NONBLOCK);
  while (off < out_.size()) {
    if (blocking && !WaitForRoom()) continue;
    ssize_t n = WriteSome(out_.data() + off, out_.size() - off);
    if (n > 0) {
      off += n;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      WaitForRoom();
      continue;
    }
    Lost();  // EIO, EPIPE, ECONNRESET: the far end is gone
  }
  out_.clear();
}

void PosixCallerLine::Fill() {
  if (inPos_ >= in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  for (;;) {
    pollfd p{inFd_, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (p.revents & POLLIN) {
      char buf[4096];
      ssize_t n = read(inFd_, buf, sizeof buf);
      if (n > 0) {
        std::string replies;
        codec_.Incoming(std::string_view(buf, n), in_, replies);
        // Telnet answers go out at once, with whatever output waits.
        if (!replies.empty()) {
          out_ += replies;
          Flush();
        }
        if (n == sizeof buf) continue;
        return;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      Lost();  // end of file, EIO: hung up
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Lost();
    return;
  }
}

void PosixCallerLine::DiscardInput() {
  if (!open_) return;
  CheckCarrier();
  in_.clear();
  inPos_ = 0;
  if (isatty(inFd_)) tcflush(inFd_, TCIFLUSH);
  // What a socket or pipe still holds.
  Fill();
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
  out_.clear();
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
  if (ownsFd_) close(inFd_);
  ownsFd_ = false;
  open_ = false;
  inFd_ = outFd_ = -1;
}

}  // namespace freqhaven::platform
