// Weak stand-ins for the door's routines while they are being written, so
// that every part's tests link. Each real definition replaces its stand-in.
// This file goes once every routine exists.
#include <stdexcept>

#include "door/features/features.h"
#include "door/startup/drop_files.h"
#include "door/startup/error_trap.h"
#include "door/startup/leave_door.h"
#include "door/startup/startup.h"
#include "door/sysop/session_clock.h"
#include "door/sysop/snoop_key.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"
#include "door/terminal/serial_port.h"

#define FH_WEAK __attribute__((weak))
#define FH_TODO(name) throw std::logic_error(name " is not written yet")

namespace freqhaven {
// Parameters are given by type alone: the types must match the declaration, and no body reads a
// value.
FH_WEAK void SerialOpen(DoorContext&, int, int, int, long, int) { FH_TODO("SerialOpen"); }
FH_WEAK void SerialSend(DoorContext&, std::string_view) { FH_TODO("SerialSend"); }
FH_WEAK void SerialDiscardInput(DoorContext&) { FH_TODO("SerialDiscardInput"); }
// A function with a result needs no return statement here, because the throw leaves it before the
// closing brace.
FH_WEAK bool SerialInputWaiting(DoorContext&) { FH_TODO("SerialInputWaiting"); }
FH_WEAK unsigned char SerialReadByte(DoorContext&) { FH_TODO("SerialReadByte"); }
FH_WEAK void SerialClose(DoorContext&) { FH_TODO("SerialClose"); }
FH_WEAK bool SerialCarrierPresent(DoorContext&) { FH_TODO("SerialCarrierPresent"); }
FH_WEAK void FillColourTable(DoorSession&) { FH_TODO("FillColourTable"); }
FH_WEAK void PrintLine(DoorContext&, std::string_view) { FH_TODO("PrintLine"); }
FH_WEAK void PrintText(DoorContext&, std::string_view) { FH_TODO("PrintText"); }
FH_WEAK void EmitColour(DoorContext&) { FH_TODO("EmitColour"); }
FH_WEAK void DrawStatusLine(DoorContext&) { FH_TODO("DrawStatusLine"); }
FH_WEAK void LocalPrintLine(DoorContext&, std::string_view) { FH_TODO("LocalPrintLine"); }
FH_WEAK void FlushOutput(DoorContext&) { FH_TODO("FlushOutput"); }
FH_WEAK void DoorPause(DoorContext&, int) { FH_TODO("DoorPause"); }
FH_WEAK std::string ReadLine(DoorContext&) { FH_TODO("ReadLine"); }
FH_WEAK void WaitForReturn(DoorContext&) { FH_TODO("WaitForReturn"); }
FH_WEAK void StartSessionClock(DoorContext&) { FH_TODO("StartSessionClock"); }
FH_WEAK void ToggleSnoop(DoorContext&) { FH_TODO("ToggleSnoop"); }
FH_WEAK void ServeSysopKeys(DoorContext&) { FH_TODO("ServeSysopKeys"); }
FH_WEAK std::string CommandLineTail(const std::vector<std::string>&) { FH_TODO("CommandLineTail"); }
FH_WEAK void ReadCommandLine(DoorSession&, const std::string&) { FH_TODO("ReadCommandLine"); }
FH_WEAK void ReadConfiguration(DoorContext&) { FH_TODO("ReadConfiguration"); }
FH_WEAK void SelectBbsType(DoorSession&) { FH_TODO("SelectBbsType"); }
FH_WEAK void CapitaliseWords(std::string&) { FH_TODO("CapitaliseWords"); }
FH_WEAK int RunDoor(DoorContext&, const std::vector<std::string>&) { FH_TODO("RunDoor"); }
FH_WEAK void ReadDropFile(DoorContext&) { FH_TODO("ReadDropFile"); }
FH_WEAK void ReadPcboardSys(DoorContext&) { FH_TODO("ReadPcboardSys"); }
FH_WEAK void ReadCallinfoBbs(DoorContext&) { FH_TODO("ReadCallinfoBbs"); }
FH_WEAK void ReadDorinfoDef(DoorContext&) { FH_TODO("ReadDorinfoDef"); }
FH_WEAK void ReadRbbsMessageRecord(DoorContext&) { FH_TODO("ReadRbbsMessageRecord"); }
FH_WEAK void CompleteCallerFields(DoorContext&) { FH_TODO("CompleteCallerFields"); }
FH_WEAK void HandleDoorError(DoorContext&, const RunError&, int) { FH_TODO("HandleDoorError"); }
FH_WEAK void AppendErrorLog(DoorContext&, int, int, const std::string&) { FH_TODO("AppendErrorLog"); }
FH_WEAK void ThanksScreen(DoorContext&) { FH_TODO("ThanksScreen"); }
FH_WEAK void LeaveDoor(DoorContext&) { FH_TODO("LeaveDoor"); }
FH_WEAK void ShowTitleScreen(DoorContext&) { FH_TODO("ShowTitleScreen"); }
FH_WEAK void RunMainMenu(DoorContext&) { FH_TODO("RunMainMenu"); }
FH_WEAK void RunRangeMenu(DoorContext&) { FH_TODO("RunRangeMenu"); }
FH_WEAK void ListRange(DoorContext&, int, int) { FH_TODO("ListRange"); }
// door/features/add_frequency.cc defines this same signature without the weak mark, so its body is
// the one that runs wherever both are linked.
FH_WEAK void AddFrequency(DoorContext&) { FH_TODO("AddFrequency"); }
// The same holds for DownloadList and door/features/download.cc; a link without that file still
// resolves the name, and the call throws.
FH_WEAK void DownloadList(DoorContext&) { FH_TODO("DownloadList"); }
FH_WEAK void ShowHelp(DoorContext&) { FH_TODO("ShowHelp"); }
}  // namespace freqhaven
