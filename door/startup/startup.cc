#include "door/startup/startup.h"

#include "door/terminal/serial_port.h"

namespace freqhaven {
namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

void OpenConfiguredPort(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  int port = s.portName == "COM1" ? 1 : s.portName == "COM2" ? 2 : 0;
  s.portOpen = kFalse;
  if (port == 0) return;
  // Speed 0 keeps the line as the BBS set it.
  SerialOpen(ctx, port, 0, 0, 0, s.flowControl);
  s.portOpen = kTrue;
}

void CapitaliseWords(std::string& text) {
  bool afterLetter = false;
  for (char& c : text) {
    if (!afterLetter && IsLower(c)) {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (afterLetter && IsUpper(c)) {
      c = static_cast<char>(c - 'A' + 'a');
    }
    afterLetter = IsLower(c) || IsUpper(c);
  }
}

}  // namespace freqhaven
