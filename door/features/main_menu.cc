// The door's central loop: the record count, the five choices.
#include "common/cp437.h"
#include "common/numeric.h"
#include "door/features/add_frequency.h"
#include "door/features/download.h"
#include "door/features/help.h"
#include "door/features/main_menu.h"
#include "door/features/range_browser.h"
#include "door/features/screen_pieces.h"
#include "door/leaving/leave_door.h"
#include "door/terminal/status_line.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

// Choice 5 leaves for the BBS, or, without one (--standalone), the line.
std::vector<PictureRow> MakeMainMenuBox(const char* leaveLabel) {
  // The box is written in UTF-8 here and converted to code page 437 once, when the rows are built.
  auto P = [](int colour, const char* utf8) { return ColouredPiece{colour, Cp437(utf8)}; };
  const char* left = "                       ║";
  const PictureRow blank = {P(1, "                       ║                              ║")};
  // The inside of the box is 30 columns wide: the key takes 4 and the label must fill the other
  // 26, blanks included, or the right border moves out of line. leaveLabel is held to the same
  // width.
  auto choice = [&](const char* key, const char* label) {
    return PictureRow{P(1, left), P(15, key), P(2, label), P(1, "║")};
  };
  return std::vector<PictureRow>{
      {P(1, "                       ╔══════════════════════════════╗")},
      {P(1, left), P(14, "     Freqhaven v1.00 Menu"), P(1, "     ║")},
      {P(1, "                       ╟──────────────────────────────╢")},
      blank,
      choice("  1)", " View current freqs       "),
      blank,
      choice("  2)", " Add a frequency          "),
      blank,
      choice("  3)", " DL freq list (X/Y/Zmodem)"),
      blank,
      choice("  4)", " Help                     "),
      blank,
      choice("  5)", leaveLabel),
      blank,
      {P(1, "                       ╚══════════════════════════════╝")},
  };
}

// Both boxes are built on the first call and kept for the life of the process, so the returned
// reference stays valid and later passes convert nothing.
const std::vector<PictureRow>& MainMenuBox(bool standalone) {
  static const std::vector<PictureRow> bbs = MakeMainMenuBox(" Return to BBS            ");
  static const std::vector<PictureRow> own = MakeMainMenuBox(" Log off                  ");
  return standalone ? own : bbs;
}

// One pass: draws the menu and reads the choice.
std::string DrawMainMenu(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  PrintLine(ctx, kFormFeed);
  DrawStatusLine(ctx);
  PrintLine(ctx, "");
  s.currentColour = 15;
  // Read again on each pass, so a count changed during a choice shows as soon as the menu is back.
  PrintLine(ctx, "                            Frequencies online: " +
                     NumberText(static_cast<double>(s.recordCount)));
  for (const PictureRow& row : MainMenuBox(s.standalone)) PrintPieces(ctx, row);
  PrintLine(ctx, "");
  s.currentColour = 2;
  PrintText(ctx, "                              Enter Choice:  ");
  MakeColourCurrent(ctx, 15);
  return ReadLine(ctx);
}

}  // namespace

void RunMainMenu(DoorContext& ctx) {
  StageScope stage(ctx, kStageFeatures);
  // The loop has no way out of its own, as [[noreturn]] in the header demands: the door is left by
  // an exception or by a call that does not come back. Answers are compared whole, so "01" or an
  // empty line matches nothing and the menu is drawn again.
  for (;;) {
    const std::string choice = DrawMainMenu(ctx);
    if (choice == "1") {
      RunRangeMenu(ctx);
    } else if (choice == "2") {
      AddFrequency(ctx);
    } else if (choice == "3") {
      DownloadList(ctx);
    } else if (choice == "4") {
      ShowHelp(ctx);
    } else if (choice == "5") {
      ThanksScreen(ctx);
    }
  }
}

}  // namespace freqhaven
