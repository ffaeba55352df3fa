#include "door/terminal/serial_port.h"

namespace freqhaven {

// The line keeps the speed and format the BBS gave it; speed 0 asks for
// exactly that, and no other speed is ever asked for.
void SerialOpen(DoorContext& ctx, int portNumber, int dataBits, int parity, long speed, int flowControl) {
  (void)dataBits;
  (void)parity;
  (void)speed;
  ctx.line.Open(portNumber, flowControl);
}

void SerialSend(DoorContext& ctx, std::string_view text) { ctx.line.Send(text); }

void SerialDiscardInput(DoorContext& ctx) { ctx.line.DiscardInput(); }

bool SerialInputWaiting(DoorContext& ctx) { return ctx.line.InputWaiting(); }

unsigned char SerialReadByte(DoorContext& ctx) { return ctx.line.ReadByte(); }

void SerialClose(DoorContext& ctx) { ctx.line.Close(); }

bool SerialCarrierPresent(DoorContext& ctx) { return ctx.line.CarrierPresent(); }

}  // namespace freqhaven
