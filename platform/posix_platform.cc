#include "platform/posix_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/codec/line_form.h"
#include "platform/clock_posix.h"
#include "platform/input_waiter_posix.h"
#include "platform/keyboard_posix.h"
#include "platform/same_file_posix.h"
#include "platform/signal_state_posix.h"
#include "platform/terminal_console_posix.h"

namespace freqhaven::platform {
namespace {

// True when port setting `where` is, or may become, the terminal `term`.
bool MayBeTerminal(const std::string& where, const struct stat& in, const struct stat& out) {
  const LineForm form = ParseLineForm(where);
  struct stat st;
  switch (form.kind) {
    case LineForm::Kind::kStdio:
      return true;
    case LineForm::Kind::kTcp:
      return false;
    case LineForm::Kind::kFd:
    case LineForm::Kind::kTelnetFd:
    case LineForm::Kind::kRloginFd:
      if (form.fd <= 2) return true;
      if (fstat(form.fd, &st) != 0) return false;
      break;
    case LineForm::Kind::kDevice:
      if (where == "/dev/tty") return true;
      if (stat(where.c_str(), &st) != 0) return false;
      break;
  }
  return SameFile(st, in) || SameFile(st, out);
}

// The sysop's terminal: standard input and output are one terminal, and
// neither port can be it.
bool HaveSysopTerminal() {
  if (!isatty(0) || !isatty(1)) return false;
  struct stat in, out;
  if (fstat(0, &in) != 0 || fstat(1, &out) != 0 || !SameFile(in, out)) return false;
  for (int port : {1, 2})
    if (MayBeTerminal(PortSetting(port), in, out)) return false;
  return true;
}

}  // namespace

void PosixPlatform::Restore() {
  if (runner) runner->Stop();
  if (line) line->RestoreSettings();
  if (console) console->Restore();
}

std::unique_ptr<PosixPlatform> MakePosixPlatform() {
  InstallSignalHandling();
  auto p = std::make_unique<PosixPlatform>();
  auto line = std::make_unique<PosixCallerLine>();
  if (HaveSysopTerminal()) {
    auto console = std::make_unique<TerminalConsole>(0, 1);
    auto keyboard = std::make_unique<PosixKeyboard>(0);
    // A line the drop file names may be this very terminal (a BBS that
    // runs its doors on a pseudo-terminal): then it is the caller's alone.
    line->beforeDropFileOpen = [c = console.get(), k = keyboard.get()](const std::string& where) {
      struct stat in, out;
      if (fstat(0, &in) != 0 || fstat(1, &out) != 0 || !MayBeTerminal(where, in, out)) return;
      c->Restore();
      k->GiveUp();
    };
    p->console = std::move(console);
    p->keyboard = std::move(keyboard);
  } else {
    p->console = std::make_unique<LocalConsole>();
    p->keyboard = std::make_unique<PosixKeyboard>(-1);
  }
  p->waiter = std::make_unique<PosixInputWaiter>(*line, *p->keyboard);
  p->runner = std::make_unique<PosixProgramRunner>(*line, *p->console);
  p->clock = std::make_unique<PosixClock>();
  p->line = std::move(line);
  return p;
}

}  // namespace freqhaven::platform
