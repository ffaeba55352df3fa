// The caller's line: a serial port, a pseudo-terminal, a socket or the
// door's standard input and output. Output is buffered until Flush().
// Carrier loss is thrown as CarrierLost from Send/Flush/InputWaiting/
// ReadByte; the door has no carrier handling of its own.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/codec/caller_charset.h"

namespace freqhaven::platform {

// The far end hung up (or SIGHUP/SIGTERM arrived). Not a RunError: the
// error trap never sees it; the program ends at once.
struct CarrierLost : std::runtime_error {
  CarrierLost() : std::runtime_error("carrier lost") {}
};

// How long a caller may take no byte of output before counting as gone,
// when nobody says otherwise (a full socket, XOFF held for good).
inline constexpr long long kCallerGoneMs = 3 * 60 * 1000;
// How often a line that waits to send calls its wait hook.
inline constexpr int kOutputWaitSliceMs = 200;

// Called while output waits for the caller to take it, with how long no
// byte has gone out. It may throw to end the wait; CarrierLost from it
// leaves the line lost (the caller counts as gone).
using OutputWaitHook = std::function<void(long long stalledMs)>;

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Opens port 1 or 2 with flow-control mode 0..3, keeping the line's speed
  // and format. Until then the line sends nothing and has no input.
  virtual void Open(int portNumber, int flowControl) = 0;
  // Opens the line named by a line form instead of a port's setting, for a
  // drop file that names the caller's line itself. A line without forms
  // opens port 1.
  virtual void OpenForm(const std::string& form, int flowControl) {
    (void)form;
    Open(1, flowControl);
  }
  // Where the BBS's drop file says the caller is (DOOR32.SYS lines 1 and
  // 2: comm type, handle), for an Open whose port has no variable of its
  // own: comm type 0 or a handle below 0 is the door's standard input and
  // output; comm type 2 with a socket handle a telnet socket; any other
  // handle an inherited descriptor. `rawSocket`: the BBS keeps the telnet
  // itself, so a socket is bytes as they are.
  virtual void UseDropFileLine(int commType, int handle, bool rawSocket = false) {
    (void)commType;
    (void)handle;
    (void)rawSocket;
  }
  // Queues bytes for the caller; past a bufferful they are flushed first,
  // so the door's own buffer stays small.
  // The line form the door's command line names: it wins over the port's
  // setting and the drop file.
  virtual void UseLineForm(const std::string& form) { (void)form; }
  // The form of the line that opened ("telnet:fd:5"); empty before.
  virtual std::string form() const { return {}; }
  // The caller's name as an rlogin line's handshake gave it (the server
  // user, else the client user), bytes as sent; empty on any other line.
  virtual std::string rloginName() const { return {}; }
  // The caller's character set, once the door has found it (its setting
  // was auto): what goes out and what comes in from now on.
  virtual void UseCharset(CallerCharset charset) { (void)charset; }
  virtual void Send(std::string_view bytes) = 0;
  virtual void Flush() = 0;
  // Drops what the caller typed ahead. A flood is read and dropped a
  // bounded amount at a time: what is left stays for later reads.
  virtual void DiscardInput() = 0;
  virtual bool InputWaiting() = 0;
  // What has arrived, at most a bufferful (a few KB); the line reads again
  // only once that is taken, so a flood waits in the kernel, not here.
  virtual std::string TakeInput() {
    std::string bytes;
    while (InputWaiting() && bytes.size() < 4096) bytes += static_cast<char>(ReadByte());
    return bytes;
  }
  // The oldest waiting byte; only after InputWaiting() said true.
  virtual unsigned char ReadByte() = 0;
  virtual bool CarrierPresent() = 0;
  virtual void Close() = 0;
  // Drops the line at once, as a modem does when it loses DTR: a tty's
  // DTR goes down, a socket is shut down. Nothing more is sent; the line
  // counts as lost from then on.
  virtual void HangUp() = 0;
  // Installs what runs while output waits for the caller (see
  // OutputWaitHook); without one the line gives up after kCallerGoneMs.
  virtual void SetOutputWaitHook(OutputWaitHook hook) { (void)hook; }
  // The descriptor to poll for input, or -1.
  virtual int fd() const { return -1; }
};

}  // namespace freqhaven::platform
