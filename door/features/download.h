// The download's pieces that its tests look at.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.h"

namespace freqhaven {

// The protocol driver's path: beside the freqhaven executable first, then
// in ../libexec/freqhaven/ from its directory, then on PATH; empty when it
// is nowhere.
std::string FindProtocolDriver(const DoorContext& ctx);

// The port digit of the driver's command: the last character of the port
// name when it is a digit, otherwise "0" (the driver takes nothing else).
std::string PortDigit(const std::string& portName);

// The driver's argument words after its path, built from fixed texts and
// the port digit only. `protocolCommand` is "sx", "sb" or "sz".
std::vector<std::string> DriverArguments(const std::string& portName, const std::string& protocolCommand);
// The same for the file at `file` (a caller's export).
std::vector<std::string> DriverArguments(const std::string& portName, const std::string& protocolCommand,
                                         const std::string& file);

void DownloadList(DoorContext& ctx);

}  // namespace freqhaven
