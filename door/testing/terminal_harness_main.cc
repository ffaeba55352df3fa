// A small door over the real Linux layers, for tests and benchmarks of the
// caller's terminal: opens port 1 from FREQHAVEN_COM1 and answers each
// line typed with what it read. "QUIT" ends it with status 0; a hang-up,
// SIGHUP or SIGTERM with the carrier-loss status.
//   terminal_harness [colour] [snoop] [screen]
// "screen" first prints a main-menu-sized screen.
#include <cstring>
#include <string>

#include "door/door_context.h"
#include "door/sysop/sysop_watch.h"
#include "door/terminal/colour_output.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"
#include "door/terminal/status_line.h"
#include "platform/posix_platform.h"

using namespace freqhaven;

namespace {

void MenuScreen(DoorContext& ctx) {
  ctx.session.currentColour = 14;
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  for (int i = 1; i <= 20; ++i) {
    ctx.session.currentColour = 1 + i % 15;
    PrintLine(ctx, "  " + std::to_string(i) + ")  A menu choice with a description of what it does, line " +
                       std::to_string(i));
  }
  ctx.session.currentColour = 11;
  PrintText(ctx, "Enter Choice:  ");
}

}  // namespace

int main(int argc, char** argv) {
  auto p = platform::MakePosixPlatform();
  DoorContext ctx{DoorSession{}, *p->line, *p->console, *p->keyboard, *p->waiter, *p->clock, *p->runner};
  // The sysop's keys as the door serves them (F9 for the snoop tests).
  ctx.watch = &SysopWatch();
  DoorSession& s = ctx.session;
  bool screen = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "colour")) s.colourMode = 2;
    if (!std::strcmp(argv[i], "snoop")) s.snoopOn = -1;
    if (!std::strcmp(argv[i], "screen")) screen = true;
  }
  s.localBackspace = "\x1d \x1d";
  s.remoteBackspace = "\b \b";
  s.callerFirstName = "John";
  s.callerLastName = "Smith";
  s.programTitle = "Freqhaven 1.00";
  s.timeOn = ctx.clock.TimeOfDay();
  try {
    FillColourTable(s);
    ChooseColourOutput(ctx);
    ctx.line.Open(1, 0);
    if (s.snoopOn) DrawStatusLine(ctx);
    if (screen) MenuScreen(ctx);
    for (;;) {
      PrintText(ctx, "Name? ");
      std::string line = ReadLine(ctx);
      PrintLine(ctx, "");
      PrintLine(ctx, "You typed: [" + line + "] snoop " + std::to_string(s.snoopOn));
      if (line == "QUIT") break;
    }
    FlushOutput(ctx);
    ctx.line.Close();
    p->Restore();
    return kExitNormal;
  } catch (const platform::CarrierLost&) {
    p->Restore();
    return kExitCarrierLost;
  }
}
