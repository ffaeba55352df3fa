/*
 * Every change to the terminal starts from the copy of its settings that Save took. The descriptor
 * doubles as the "saved" flag: it is -1 until Save succeeds and again after Restore, and Apply,
 * MakeRaw and Restore leave the terminal alone while it is.
 */
#include "platform/terminal_settings_posix.h"

#include <cerrno>

namespace freqhaven::platform {
namespace {

constexpr tcflag_t kRawInputOff = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
constexpr tcflag_t kRawLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kSoftwareFlow = IXON | IXOFF;

// Clearing the bits first makes kOff need no branch of its own; kAsFound then copies them back
// from `found`.
void SetFlow(tcflag_t& flags, tcflag_t bits, Flow flow, tcflag_t found) {
  flags &= ~bits;
  if (flow == Flow::kOn) flags |= bits;
  if (flow == Flow::kAsFound) flags |= found & bits;
}

}  // namespace

bool TerminalSettingsGuard::Save(int fd) {
  fd_ = tcgetattr(fd, &original_) == 0 ? fd : -1;
  return saved();
}

bool TerminalSettingsGuard::Apply(const termios& settings, int when) const {
  return saved() && tcsetattr(fd_, when, &settings) == 0;
}

bool TerminalSettingsGuard::MakeRaw(const RawMode& mode) const {
  if (!saved()) {
    errno = ENOTTY;
    return false;
  }
  termios t = original_;
  t.c_iflag &= ~kRawInputOff;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~kRawLocalOff;
  t.c_cflag |= CREAD;
  if (!mode.keepFormat) {
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CS8;
  }
  // This has to follow the masks above, which clear IXON and IXOFF; hence kAsFound reads
  // original_, not t. IXANY stays off whatever the mode.
  SetFlow(t.c_iflag, kSoftwareFlow, mode.xonXoff, original_.c_iflag);
  SetFlow(t.c_cflag, CRTSCTS, mode.rtsCts, original_.c_cflag);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, mode.when, &t) != 0) return false;
  // Read back: what this recipe sets is all there, or it counts as failed.
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return false;
  constexpr tcflag_t kControl = CSIZE | PARENB | CREAD | CRTSCTS;
  // Only bits the recipe governs are compared, so a driver's change to other flags is no failure.
  // With keepFormat, t still holds the found CSIZE and PARENB, which must be unchanged.
  const bool taken = (now.c_iflag & (kRawInputOff | kSoftwareFlow)) == (t.c_iflag & (kRawInputOff | kSoftwareFlow)) &&
                     (now.c_oflag & OPOST) == (t.c_oflag & OPOST) &&
                     (now.c_lflag & kRawLocalOff) == (t.c_lflag & kRawLocalOff) &&
                     (now.c_cflag & kControl) == (t.c_cflag & kControl) && now.c_cc[VMIN] == 1 &&
                     now.c_cc[VTIME] == 0;
  // Both calls succeeded, so errno would not tell of the mismatch.
  if (!taken) errno = EINVAL;
  return taken;
}

void TerminalSettingsGuard::Restore(bool drain) {
  if (!saved()) return;
  tcsetattr(fd_, drain ? TCSADRAIN : TCSANOW, &original_);
  fd_ = -1;
}

}  // namespace freqhaven::platform
