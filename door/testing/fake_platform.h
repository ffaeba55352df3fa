// In-memory stand-ins for the platform layers, for unit tests of the door's
// logic. Input is a script: each Wait() of the door makes the next scripted
// event arrive (a chunk on the caller's line, or a local key), so "arrives
// between two polls" is exact. A wait with nothing left throws OutOfScript.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/door_context.h"
#include "door/sysop/sysop_watch.h"

namespace freqhaven::testing {

struct OutOfScript : std::runtime_error {
  OutOfScript() : std::runtime_error("the door waited with no scripted input left") {}
};

class FakeLine : public platform::CallerLine {
 public:
  void Open(int portNumber, int flowControl) override {
    opened = true;
    openedPort = portNumber;
    openedFlow = flowControl;
  }
  void Send(std::string_view bytes) override {
    if (hungUp) throw platform::CarrierLost();
    pending.append(bytes);
  }
  void Flush() override {
    if (hungUp) throw platform::CarrierLost();
    if (!pending.empty()) ++flushes;
    sent += pending;
    pending.clear();
  }
  void DiscardInput() override { input.clear(); }
  bool InputWaiting() override {
    if (hungUp) throw platform::CarrierLost();
    return !input.empty();
  }
  unsigned char ReadByte() override {
    unsigned char c = input.front();
    input.pop_front();
    return c;
  }
  bool CarrierPresent() override { return carrier; }
  void Close() override { closed = true; }
  void HangUp() override {
    hungUp = true;
    droppedByDoor = true;
    pending.clear();
  }

  // What reached the caller (flushed or not).
  std::string All() const { return sent + pending; }

  std::deque<unsigned char> input;
  std::string sent, pending;
  int flushes = 0;
  bool opened = false, closed = false, carrier = false, hungUp = false, droppedByDoor = false;
  int openedPort = 0, openedFlow = 0;
};

class FakeKeyboard : public platform::LocalKeyboard {
 public:
  bool KeyWaiting() override { return !keys.empty(); }
  std::string ReadKey() override {
    std::string k = keys.front();
    keys.pop_front();
    return k;
  }
  int TakeKey(std::string_view key) override {
    int n = 0;
    for (auto it = keys.begin(); it != keys.end();) {
      if (*it == key) { it = keys.erase(it); ++n; } else { ++it; }
    }
    return n;
  }
  std::deque<std::string> keys;
};

class FakeConsole : public platform::LocalConsole {
 public:
  // Row `r` of the local screen as UTF-8, without trailing blanks.
  std::string Row(int r) const {
    std::string t = screen().RowText(r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  void Flush() override { ++flushes; }
  void Invalidate() override { ++invalidations; }
  int flushes = 0, invalidations = 0;
};

class FakeClock : public platform::Clock {
 public:
  std::string TimeOfDay() override { return time; }
  std::string Date() override { return date; }
  long long NowMs() override { return nowMs; }
  std::string time = "14:03:22";
  std::string date = "03-15-2026";
  long long nowMs = 0;
};

struct ScriptEvent {
  // kIdle: nobody types for `ms` milliseconds.
  enum Kind { kLine, kKey, kHangUp, kIdle } kind;
  std::string bytes;
  long long ms = 0;
};

class FakeWaiter : public platform::InputWaiter {
 public:
  FakeWaiter(FakeLine& line, FakeKeyboard& keyboard) : line_(line), keyboard_(keyboard) {}
  void Wait(bool watchLine, int timeoutMs) override {
    ++waits;
    if (timeoutMs >= 0) {
      // A timed pause: let scripted events arrive only if asked to.
      waitedMs += timeoutMs;
      // A timed wait lets the fake time pass, so timed loops end.
      if (clock) clock->nowMs += timeoutMs;
      if (!deliverDuringPauses) return;
      // Nobody types: the time just passes.
      if (script.empty() && timePassesWhenIdle) return;
    }
    (void)watchLine;
    if (script.empty()) throw OutOfScript();
    ScriptEvent e = script.front();
    script.pop_front();
    switch (e.kind) {
      case ScriptEvent::kLine: line_.input.insert(line_.input.end(), e.bytes.begin(), e.bytes.end()); break;
      case ScriptEvent::kKey: keyboard_.keys.push_back(e.bytes); break;
      case ScriptEvent::kHangUp: line_.hungUp = true; throw platform::CarrierLost();
      case ScriptEvent::kIdle: if (clock) clock->nowMs += e.ms; break;
    }
    if (clock) clock->nowMs += eventGapMs;
  }
  std::deque<ScriptEvent> script;
  bool deliverDuringPauses = false;
  // A timed wait with nothing scripted lets the time pass instead of
  // ending the test (for the time limit and the idle watch).
  bool timePassesWhenIdle = false;
  // Time that passes with every scripted event.
  long long eventGapMs = 0;
  FakeClock* clock = nullptr;
  int waits = 0;
  long long waitedMs = 0;

 private:
  FakeLine& line_;
  FakeKeyboard& keyboard_;
};

class FakeRunner : public platform::ProgramRunner {
 public:
  bool Start(const std::vector<std::string>& argv, int stderrFd, std::string& error) override {
    runs.push_back(argv);
    (void)stderrFd;
    if (fail) {
      error = "No such file or directory";
      return false;
    }
    running = true;
    pollsLeft = pollsBeforeEnd;
    return true;
  }
  // The program ends after `pollsBeforeEnd` looks.
  std::optional<int> Poll() override {
    if (!running) return std::nullopt;
    if (pollsLeft > 0) {
      --pollsLeft;
      return std::nullopt;
    }
    running = false;
    return status;
  }
  void Stop() override {
    if (running) ++stops;
    running = false;
  }
  std::vector<std::vector<std::string>> runs;
  bool fail = false;
  int status = 0;
  int pollsBeforeEnd = 0;
  int pollsLeft = 0;
  bool running = false;
  int stops = 0;
};

// A whole door over fakes.
struct FakeDoor {
  FakeLine line;
  FakeKeyboard keyboard;
  FakeConsole console;
  FakeWaiter waiter{line, keyboard};
  FakeClock clock;
  FakeRunner runner;
  DoorContext ctx{DoorSession{}, line, console, keyboard, waiter, clock, runner};

  FakeDoor() {
    // The session frame's watch: the sysop's keys, the caller's time and
    // the idle watch act in the terminal routines as on the real door.
    ctx.watch = &SysopWatch();
    waiter.clock = &clock;
    ctx.shortPauseMs = 0;
    ctx.transferStartPauseMs = 0;
    ctx.lineSettleMs = 0;
  }
  // Runs `f` on the door; the exit status it ended with, or -1 when it
  // returned.
  template <class F>
  int Run(F f) {
    try {
      f(ctx);
    } catch (const DoorExit& exit) {
      return exit.status;
    }
    return -1;
  }
  // Script helpers: what arrives, in order, one event per wait.
  FakeDoor& Type(std::string bytes) { waiter.script.push_back({ScriptEvent::kLine, std::move(bytes)}); return *this; }
  FakeDoor& Key(std::string unit) { waiter.script.push_back({ScriptEvent::kKey, std::move(unit)}); return *this; }
  FakeDoor& HangUp() { waiter.script.push_back({ScriptEvent::kHangUp, ""}); return *this; }
  FakeDoor& Idle(long long ms) { waiter.script.push_back({ScriptEvent::kIdle, "", ms}); return *this; }
  // Types each character of `text` as its own unit, then Enter.
  FakeDoor& Enter(const std::string& text) {
    for (char c : text) Type(std::string(1, c));
    return Type("\r");
  }
  FakeDoor& LocalEnter(const std::string& text) {
    for (char c : text) Key(std::string(1, c));
    return Key("\r");
  }
};

}  // namespace freqhaven::testing
