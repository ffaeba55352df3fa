// The door's serial-line operations, over the caller's line of the context.
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

void SerialOpen(DoorContext& ctx, int portNumber, int dataBits, int parity, long speed, int flowControl);
void SerialSend(DoorContext& ctx, std::string_view text);
void SerialDiscardInput(DoorContext& ctx);
bool SerialInputWaiting(DoorContext& ctx);
unsigned char SerialReadByte(DoorContext& ctx);
void SerialClose(DoorContext& ctx);
bool SerialCarrierPresent(DoorContext& ctx);

}  // namespace freqhaven
