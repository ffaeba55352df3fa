// The range browser's table and pieces, shared by its menu and its tests.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "door/door_context.h"

namespace freqhaven {

inline constexpr int kHeaderLineCount = 3;
inline constexpr int kPageLineLimit = 20;

struct FrequencyRange {
  const char* key;
  const char* label;
  int lowerBound;
  int upperBound;
};

inline constexpr std::array<FrequencyRange, 9> kFrequencyRanges = {{
    {"1", "  000.0000 - 099.9999     ", 0, 100},
    {"2", "  100.0000 - 199.9999     ", 100, 200},
    {"3", "  200.0000 - 299.9999     ", 200, 300},
    {"4", "  300.0000 - 399.9999     ", 300, 400},
    {"5", "  400.0000 - 499.9999     ", 400, 500},
    {"6", "  500.0000 - 599.9999     ", 500, 600},
    {"7", "  600.0000 - 699.9999     ", 600, 700},
    {"8", "  700.0000 - 799.9999     ", 700, 800},
    {"9", "  800.0000 - 899.9999     ", 800, 900},
}};

// How one listed record stands on its line: `lead` (blanks and the trimmed
// frequency text) printed with PrintText, `tail` (blanks and the
// description) with PrintLine.
struct ListedLine {
  std::string lead;
  std::string tail;
};
ListedLine LayOutRecord(std::string_view frequencyText, std::string_view description);

// Whether the value of `frequencyText` (FrequencyValue) lies strictly
// between the bounds. Plain decimals, the usual texts, are decided from
// their digits; anything else goes through FrequencyValue.
bool InsideRange(std::string_view frequencyText, int lowerBound, int upperBound);

void PrintListHeader(DoorContext& ctx);
void ListPageBreak(DoorContext& ctx);

// The range menu, and the listing of one range page by page.
void RunRangeMenu(DoorContext& ctx);
void ListRange(DoorContext& ctx, int lowerBound, int upperBound);

}  // namespace freqhaven
