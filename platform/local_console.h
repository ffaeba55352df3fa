// The sysop's local screen: the model, and where it is drawn. Drawing
// happens only at Flush(), as a diff against what was drawn last.
#pragma once

#include <string_view>

#include "common/codec/screen_model.h"

namespace freqhaven::platform {

class LocalConsole {
 public:
  virtual ~LocalConsole() = default;
  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }
  // Draws what changed since the last flush. No-op without a terminal.
  virtual void Flush() {}
  // Draws everything again on the next flush (after a child program wrote
  // to the terminal).
  virtual void Invalidate() {}
  // Gives the terminal back as it was found (settings, cursor, scrolling
  // area). Safe to call more than once.
  virtual void Restore() {}
  // The descriptor that a child program's standard error may use: the
  // sysop's terminal, or -1 when there is none.
  virtual int diagnosticFd() const { return -1; }
  // True when the model is drawn on a terminal the sysop can see.
  virtual bool drawn() const { return false; }
  // Keeps `text` (CP437), a message for the sysop on why the door ends, to
  // be shown again on the terminal's own screen once Restore() has given it
  // back, since the drawn screen goes with it. False where nothing is drawn.
  virtual bool KeepAfterRestore(std::string_view text) {
    (void)text;
    return false;
  }

 private:
  ScreenModel screen_;
};

}  // namespace freqhaven::platform
