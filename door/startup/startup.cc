#include "door/startup/startup.h"

#include "common/ascii_case.h"
#include "door/terminal/dual_output.h"

namespace freqhaven {
namespace {

inline constexpr const char* kWorkstationMode = "LOCAL WORKSTATION MODE";

}  // namespace

void OpenConfiguredPort(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  int port = s.portName == "COM1" ? 1 : s.portName == "COM2" ? 2 : 0;
  s.portOpen = kFalse;
  if (port == 0) return;
  // The line keeps the speed and format the BBS gave it.
  ctx.line.Open(port, s.flowControl);
  s.portOpen = kTrue;
}

void AnnounceWorkstationMode(DoorContext& ctx) {
  StageScope stage(ctx, kStageRbbs);
  DoorSession& s = ctx.session;
  if (s.portName != "COM0") return;
  LocalPrintLine(ctx, kWorkstationMode);
  DoorPause(ctx, ctx.shortPauseMs);
  s.localMode = 1;
}

void CapitaliseWords(std::string& text) {
  bool afterLetter = false;
  for (char& c : text) {
    c = afterLetter ? LowerAscii(c) : UpperAscii(c);
    afterLetter = IsLowerAscii(c) || IsUpperAscii(c);
  }
}

}  // namespace freqhaven
