// The settings of a terminal as they were found, given back once: on
// request, or when the guard goes. Used for every terminal the programs
// change (the sysop's terminal, the caller's line, dsz's line).
#pragma once

#include <termios.h>

namespace freqhaven::platform {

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
  // Sets `settings` on the saved terminal (`when` as for tcsetattr).
  void Apply(const termios& settings, int when = TCSANOW) const;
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
