// The session's watchers as the terminal routines reach them. The sysop's
// keys, the caller's time and the idle watch print and may leave the door,
// so they stand above the terminal and the leaving floors; the terminal
// tells them what happens through this, and the session frame installs
// theirs in the context. The defaults watch nothing.
#pragma once

#include <string>

namespace freqhaven {

struct DoorContext;

class SessionWatch {
 public:
  virtual ~SessionWatch() = default;

  // The sysop's keys. Between any two steps (every print, every pass of
  // a wait): those that act at once, F8 and F9, wherever they stand.
  virtual void ServeSysopKeys(DoorContext&) {}
  // A key a wait read from the sysop's keyboard: true when it was one of
  // the sysop's own and has been served (it then goes to no reader): F9,
  // and in a wait for a line (`lineWait`) F7 and F10 too.
  virtual bool ServeSysopKeys(DoorContext&, const std::string& key, bool lineWait) {
    (void)key;
    (void)lineWait;
    return false;
  }
  // ReadLine begins to wait for a line.
  virtual void WaitBegins(DoorContext&) {}
  // Each pass of a wait: for a key (ReadLine) or through a fixed pause.
  virtual void Waiting(DoorContext&, bool forKey) { (void)forKey; }
  // How long a wait may sleep (`waitMs`, -1 for no end) so that Waiting
  // comes often enough.
  virtual int WaitSliceMs(DoorContext&, int waitMs) { return waitMs; }
  // A key came from either side: one typed, not what the caller's
  // terminal sent by itself.
  virtual void KeyTyped(DoorContext&) {}
  // A new screen began on both sides (the form feed).
  virtual void NewScreen(DoorContext&) {}
  // Output waits for a caller who takes none (a full socket, XOFF): about
  // every 200 ms. The sysop's keys that act at once, and the caller's time.
  virtual void OutputWaits(DoorContext&) {}
};

// The watch of a context nobody installed one in.
inline SessionWatch& NoSessionWatch() {
  static SessionWatch none;
  return none;
}

}  // namespace freqhaven
