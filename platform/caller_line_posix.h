// The caller's line on Linux. Port 1 and 2 are named by FREQHAVEN_COM1 and
// FREQHAVEN_COM2 (default /dev/ttyS0, /dev/ttyS1), in one of the forms of
// common/codec/line_form.h: a device path, "stdio", "fd:N", "telnet:fd:N" or
// "tcp:HOST:PORT". FREQHAVEN_CALLER_CHARSET is the caller's character set.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "common/codec/caller_charset.h"
#include "common/codec/line_codec.h"
#include "platform/caller_line.h"
#include "platform/settings.h"
#include "platform/terminal_settings_posix.h"

namespace freqhaven::platform {

// The line form for a drop file's comm type and handle: "stdio", "fd:N",
// or "telnet:fd:N" for comm type 2 on a socket that is not `rawSocket`.
std::string DropFileLineForm(int commType, int handle, bool rawSocket = false);

class PosixCallerLine : public CallerLine {
 public:
  ~PosixCallerLine() override;
  void Open(int portNumber, int flowControl) override;
  // Opens the line a form names ("telnet:fd:5", see line_form.h).
  void OpenForm(const std::string& form, int flowControl) override;
  void UseDropFileLine(int commType, int handle, bool rawSocket = false) override;
  void UseLineForm(const std::string& form) override { lineForm_ = form; }
  std::string form() const override { return form_; }
  std::string rloginName() const override { return rloginName_; }
  void UseCharset(CallerCharset charset) override { codec_.UseCharset(charset); }
  void Send(std::string_view bytes) override;
  void Flush() override;
  void DiscardInput() override;
  bool InputWaiting() override;
  unsigned char ReadByte() override;
  std::string TakeInput() override;
  bool CarrierPresent() override;
  void Close() override;
  void HangUp() override;
  void SetOutputWaitHook(OutputWaitHook hook) override { waitHook_ = std::move(hook); }
  int fd() const override { return inFd_; }

  int inFd() const { return inFd_; }
  int outFd() const { return outFd_; }
  bool hasModemLines() const { return modemLines_; }
  // True on a telnet socket: the door speaks telnet on it.
  bool telnet() const { return codec_.telnet(); }
  // The telnet codec on a telnet socket, none otherwise.
  const TelnetCodec* telnetCodec() const { return codec_.telnetCodec(); }
  // Throws CarrierLost when the far end is known to be gone.
  void CheckCarrier();
  // After a child program had the line blocking.
  void ResumeNonBlocking();
  // Gives the tty its settings back (close, and every way out).
  void RestoreSettings();
  // Called with the line form before a line chosen by the drop file opens,
  // so that a sysop's terminal that is really the caller's is given up.
  std::function<void(const std::string&)> beforeDropFileOpen;

 private:
  [[noreturn]] void Lost();
  // Reads once, as much as the input buffer has room for; the number of
  // bytes read.
  size_t Fill();
  ssize_t WriteSome(const char* data, size_t size);
  // Writes what the line takes now, without waiting.
  void Push();
  void WaitForRoom();
  void ServeWait(long long nowMs);
  void ClearOutput();
  void OpenPrivateWriter();
  int inFd_ = -1, outFd_ = -1;
  // Where the door's own writes go: outFd_, or a non-blocking description
  // of the same terminal or pipe when outFd_ is shared and blocking.
  int writeFd_ = -1;
  bool ownsFd_ = false;
  bool ownsWriteFd_ = false;
  bool haveDropFileLine_ = false;
  int dropCommType_ = 0, dropHandle_ = -1;
  bool dropRawSocket_ = false;
  std::string lineForm_, form_;
  std::string rloginName_;  // from an rlogin line's handshake
  bool isSocket_ = false;
  bool inSocket_ = false;  // the caller's bytes come from a socket
  bool open_ = false;
  bool lost_ = false;
  bool modemLines_ = false;
  TerminalSettingsGuard settings_;
  LineCodec codec_;
  // Bytes for the caller; out_[outPos_..] are still to go.
  std::string out_;
  size_t outPos_ = 0;
  std::string in_;
  size_t inPos_ = 0;
  OutputWaitHook waitHook_;
  // While output waits: since when no byte went out, and when the hook ran.
  bool stalled_ = false;
  long long stalledSinceMs_ = 0, hookRanMs_ = 0;
};

}  // namespace freqhaven::platform
