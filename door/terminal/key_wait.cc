#include "door/terminal/key_wait.h"

#include "door/terminal/dual_output.h"
#include "door/terminal/late_charset.h"

namespace freqhaven {
namespace {

// Decodes one read of the caller's line (at most a bufferful) into keys.
void DecodeCallerRead(DoorContext& ctx) {
  ctx.callerKeys.Read(ctx.line.TakeInput(), ctx.clock.NowMs());
  TakeLateCharsetAnswer(ctx);
}

// A typed control character but Erase and Enter.
bool DroppedControl(const platform::Key& key) {
  return key.scan == 0 && key.typed && key.byte < 32 && key.byte != '\b' && key.byte != '\r';
}

// A key unit of the sysop's keyboard as a key.
platform::Key LocalKey(const std::string& unit) {
  if (unit.size() == 2 && unit[0] == '\0') return {0, static_cast<unsigned char>(unit[1])};
  return {static_cast<unsigned char>(unit.empty() ? 0 : unit[0])};
}

}  // namespace

std::optional<TakenKey> NextKey(DoorContext& ctx, const KeyWait& how) {
  SessionWatch& watch = *ctx.watch;
  const bool fromCaller = how.fromCaller && ctx.session.IsRemote();
  for (;;) {
    // The keys of one read go out one at a time without a pass between
    // them; a flood is read a bufferful at a time, so the watches still
    // come between two reads.
    if (fromCaller && ctx.callerKeys.HasKey()) {
      // Control characters but Erase and Enter: every reader drops them,
      // so a run of them is dropped here at once (a flood is mostly such).
      if (ctx.callerKeys.DropWhile(DroppedControl) > 0) {
        if (how.lineWait) watch.KeyTyped(ctx);
        continue;
      }
      const platform::Key key = ctx.callerKeys.Take();
      if (how.lineWait && key.typed) watch.KeyTyped(ctx);
      return TakenKey{false, key};
    }
    watch.ServeSysopKeys(ctx);
    if (how.timed) watch.Waiting(ctx, /*forKey=*/how.lineWait);
    // A local key goes first; the caller's bytes wait for a later pass.
    if (how.sysopKeys && ctx.keyboard.KeyWaiting()) {
      const std::string unit = ctx.keyboard.ReadKey();
      if (how.lineWait) watch.KeyTyped(ctx);
      if (watch.ServeSysopKeys(ctx, unit, how.lineWait)) continue;
      return TakenKey{true, LocalKey(unit)};
    }
    if (fromCaller && ctx.line.InputWaiting()) {
      DecodeCallerRead(ctx);
      continue;
    }
    if (how.done && how.done()) return std::nullopt;
    // A wait for a key that nobody can ever answer (no line could be
    // opened, no sysop's terminal) ends now, not after the idle minutes.
    if (!how.done && how.extraFd < 0 && how.deadlineMs < 0 && !ctx.waiter.CanAnswer(fromCaller))
      throw platform::CarrierLost();
    // Nothing from either side: show what is pending, then sleep (waking
    // each second while the caller's time or idleness is watched, and
    // while a condition is waited for).
    FlushOutput(ctx);
    int wait = ctx.keyboard.PendingTimeoutMs();
    if (how.deadlineMs >= 0) {
      const long long left = how.deadlineMs - ctx.clock.NowMs();
      if (left <= 0) return std::nullopt;
      if (wait < 0 || wait > left) wait = static_cast<int>(left);
    }
    if (how.timed) wait = watch.WaitSliceMs(ctx, wait);
    if (how.done && (wait < 0 || wait > how.doneLookMs)) wait = how.doneLookMs;
    ctx.waiter.Wait(fromCaller || how.callerBytes, wait, how.extraFd);
    if (how.extraFd >= 0 && !how.done) return std::nullopt;
  }
}

void DoorPause(DoorContext& ctx, int milliseconds) {
  NextKey(ctx, {.fromCaller = false,
                .lineWait = false,
                .sysopKeys = false,
                .deadlineMs = ctx.clock.NowMs() + milliseconds});
}

void DiscardCallerKeys(DoorContext& ctx) {
  // The probe's answer may stand among what is dropped (it came while a
  // screen was drawn): it is still read for the character set it shows.
  if (ctx.session.charsetAnswerLate) {
    ctx.callerKeys.ReadAndDrop(ctx.line.TakeInput(), ctx.clock.NowMs());
    TakeLateCharsetAnswer(ctx);
  }
  ctx.line.DiscardInput();
  ctx.callerKeys.Clear();
}

}  // namespace freqhaven
