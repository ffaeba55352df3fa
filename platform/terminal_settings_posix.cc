#include "platform/terminal_settings_posix.h"

namespace freqhaven::platform {

bool TerminalSettingsGuard::Save(int fd) {
  fd_ = tcgetattr(fd, &original_) == 0 ? fd : -1;
  return saved();
}

void TerminalSettingsGuard::Apply(const termios& settings, int when) const {
  if (saved()) tcsetattr(fd_, when, &settings);
}

void TerminalSettingsGuard::Restore(bool drain) {
  if (!saved()) return;
  tcsetattr(fd_, drain ? TCSADRAIN : TCSANOW, &original_);
  fd_ = -1;
}

}  // namespace freqhaven::platform
