#include "door/startup/startup.h"

#include "common/ascii_case.h"
#include "door/startup/door32_sys.h"
#include "door/startup/drop_file_io.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"

namespace freqhaven {
namespace {

inline constexpr const char* kWorkstationMode = "LOCAL WORKSTATION MODE";

}  // namespace

void OpenConfiguredPort(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  int port = s.portName == "COM1" ? 1 : s.portName == "COM2" ? 2 : 0;
  s.portOpen = kFalse;
  if (port == 0) return;
  // The command line names the line for a BBS that gives it only there.
  if (!s.commandLineForm.empty()) ctx.line.UseLineForm(s.commandLineForm);
  // A standalone session reads no drop file, whatever line 3 says.
  if (s.bbsType == BbsType::Door32 && !s.standalone) {
    const platform::Door32Socket socket = platform::Door32SocketSetting();
    // The drop file says where the caller is, for a port without a
    // setting of its own.
    StageScope stage(ctx, kStageDoor32);
    ParseDoor32Sys(ReadDropFileBytes(s.dropFilePath), s);
    ctx.line.UseDropFileLine(s.door32CommType, s.door32Handle, Door32SocketIsRaw(socket, s.door32Software));
  }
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
