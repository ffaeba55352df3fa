// The local console drawn on the sysop's terminal (the door's own standard
// input and output, when they are a terminal that is not the caller's
// line), each flush drawn as a ScreenFrame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/codec/screen_frame.h"
#include "platform/local_console.h"
#include "platform/terminal_settings_posix.h"

namespace freqhaven::platform {

class TerminalConsole : public LocalConsole {
 public:
  // The terminal is taken (raw mode on `inFd`, the alternate screen on
  // `outFd`) at the first flush, so that it can still be given up unused.
  TerminalConsole(int inFd, int outFd);
  ~TerminalConsole() override;
  void Flush() override;
  void Invalidate() override;
  void Restore() override;
  // What the protocol driver writes goes through the console's own
  // description, which never blocks (a stuck terminal loses its lines).
  int diagnosticFd() const override { return restored_ ? -1 : writeFd_; }
  bool drawn() const override { return !restored_ && !broken_; }
  bool KeepAfterRestore(std::string_view text) override;

 private:
  bool WriteOut(const std::string& bytes);
  bool TakesBytes() const;
  void Take();
  int inFd_, outFd_;
  // outFd_, or a description of the same terminal of the console's own
  // that does not block: the sysop's shell keeps its own as it was.
  int writeFd_;
  bool ownsWriteFd_ = false;
  // The terminal stopped taking bytes (a stopped emulator, a stalled
  // link): nothing is written until it takes them again, then the whole
  // screen is drawn afresh.
  bool behind_ = false;
  TerminalSettingsGuard settings_;
  bool taken_ = false;
  bool restored_ = false;
  bool broken_ = false;
  uint64_t lastGeneration_ = ~0ull;
  int rows_ = kScreenRows, columns_ = kScreenColumns;
  ScreenFrame frame_;
  std::vector<std::string> kept_;
};

}  // namespace freqhaven::platform
