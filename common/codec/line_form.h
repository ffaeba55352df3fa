// The forms a caller's line is named by (the values of FREQHAVEN_COM1 and
// FREQHAVEN_COM2, or a line a drop file names):
//   a device path       a serial port or pseudo-terminal
//   stdio               the door's standard input and output, raw
//   fd:N                an inherited descriptor, raw bytes
//   telnet:fd:N         an inherited telnet socket: the door speaks telnet
//   rlogin:fd:N         an inherited rlogin connection: its handshake, then raw
//   tcp:HOST:PORT       a port the BBS listens on: the door connects, raw
#pragma once

#include <string>

namespace freqhaven::platform {

struct LineForm {
  enum class Kind { kDevice, kStdio, kFd, kTelnetFd, kTcp, kRloginFd };
  Kind kind = Kind::kDevice;
  std::string path;  // kDevice
  int fd = -1;       // kFd, kTelnetFd, kRloginFd
  std::string host, port;  // kTcp (an IPv6 host without its brackets)
};

// What `where` names. A value that is no other form is a device path, so a
// malformed form fails as a device that cannot be opened.
LineForm ParseLineForm(const std::string& where);

// The form of inherited telnet socket `fd` ("telnet:fd:5").
std::string TelnetSocketForm(int fd);

}  // namespace freqhaven::platform
