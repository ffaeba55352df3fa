#include "door/terminal/status_line.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace freqhaven {
namespace {

// PC colours of the status line: light cyan on blue, then white on black.
constexpr int kStatusText = 11, kStatusBackground = 1;
constexpr int kPlainText = 7, kPlainBackground = 0;

// Prints `text` at `column` of the status row, clipped before `endColumn`
// so nothing reaches column 80 (which would scroll the screen) or the next
// field.
void StatusField(platform::ScreenModel& screen, int column, int endColumn, std::string_view text) {
  screen.MoveCursor(kStatusRow, column);
  screen.Print(text.substr(0, std::max(0, endColumn - column)));
}

}  // namespace

void DrawStatusLine(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  const DoorSession& s = ctx.session;
  platform::ScreenModel& screen = ctx.console.screen();
  int row = screen.cursorRow(), column = screen.cursorColumn();
  screen.SetColour(kStatusText, kStatusBackground);
  screen.SetScrollArea(1, kStatusRow);
  screen.MoveCursor(kStatusRow, 1);
  screen.Print(std::string(79, ' '));
  StatusField(screen, 1, 30, s.callerFirstName + " " + s.callerLastName);
  StatusField(screen, 30, 50, s.programTitle);
  StatusField(screen, 50, 67, "Node: " + s.nodeText);
  StatusField(screen, 67, 80, "On: " + s.timeOn + " ");
  screen.SetColour(kPlainText, kPlainBackground);
  screen.SetScrollArea(1, kScrollRows);
  // The local output goes on where it stood, above the status line.
  screen.MoveCursor(std::min(row, kScrollRows), column);
}

}  // namespace freqhaven
