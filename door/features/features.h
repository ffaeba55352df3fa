// The caller's features, from the title screen on.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

// Declares the caller's screens and the limits they work with. A listing page starts its count at
// 3 and breaks once the count passes 20, so it holds 18 records.
inline constexpr int kHeaderLineCount = 3;
inline constexpr int kPageLineLimit = 20;
inline constexpr double kMaxFrequencyValue = 999.9998779296875;
inline constexpr int kTransferStartPauseSeconds = 5;

[[noreturn]] void ShowTitleScreen(DoorContext& ctx);
[[noreturn]] void RunMainMenu(DoorContext& ctx);
void RunRangeMenu(DoorContext& ctx);
void ListRange(DoorContext& ctx, int lowerBound, int upperBound);
void AddFrequency(DoorContext& ctx);
void DownloadList(DoorContext& ctx);
void ShowHelp(DoorContext& ctx);

}  // namespace freqhaven
