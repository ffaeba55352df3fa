// The settings of a terminal as they were found, given back once: on
// request, or when the guard goes. Used for every terminal the programs
// change (the sysop's terminal, the caller's line, dsz's line).
#pragma once

#include <termios.h>

namespace freqhaven::platform {

// How MakeRaw treats one kind of flow control.
enum class Flow { kOff, kOn, kAsFound };

// What MakeRaw leaves to the caller: the rest of raw mode is always the same.
struct RawMode {
  // Keep the speed, data bits, parity and stop bits as found (a line the BBS
  // set up); false makes it 8 data bits without parity.
  bool keepFormat = true;
  // XON/XOFF both ways (IXON and IXOFF); off, the two bytes are data.
  Flow xonXoff = Flow::kOff;
  // RTS/CTS (CRTSCTS).
  Flow rtsCts = Flow::kAsFound;
  // As for tcsetattr: TCSAFLUSH also drops what was typed before.
  int when = TCSANOW;
};

class TerminalSettingsGuard {
 public:
  TerminalSettingsGuard() = default;
  // Saves the settings of `fd` at once.
  explicit TerminalSettingsGuard(int fd) { Save(fd); }
  ~TerminalSettingsGuard() { Restore(drainOnRestore); }
  TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
  TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

  // Saves the settings of `fd`; false when it is no terminal.
  bool Save(int fd);
  bool saved() const { return fd_ >= 0; }
  // The settings as found, to derive new ones from.
  const termios& original() const { return original_; }
  // Sets `settings` on the saved terminal (`when` as for tcsetattr); false
  // when tcsetattr fails or nothing is saved.
  bool Apply(const termios& settings, int when = TCSANOW) const;
  // Sets the saved terminal raw and 8-bit clean, from the settings as found:
  // no echo, no line editing, no keys that signal, no CR or LF translation
  // either way, no eighth bit stripped, the receiver on, each byte read as
  // it comes. False, with errno set, when it is no terminal, when tcsetattr
  // fails, or when the terminal took only part of it (tcsetattr succeeds
  // when any part is taken).
  bool MakeRaw(const RawMode& mode = {}) const;
  // Gives the settings back, once; with `drain`, after what was written
  // has gone out.
  void Restore(bool drain = false);
  // How the destructor restores.
  bool drainOnRestore = false;

 private:
  int fd_ = -1;
  termios original_{};
};

}  // namespace freqhaven::platform
