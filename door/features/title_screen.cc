// The first screen of every session: banner, scanner picture, version and
// the BBS's name and telephone number, then the main menu.
#include "common/title_picture.h"
#include "door/features/main_menu.h"
#include "door/features/screen_pieces.h"
#include "door/features/title_screen.h"
#include "door/terminal/status_line.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/line_input.h"

namespace freqhaven {

void ShowTitleScreen(DoorContext& ctx) {
  {
    StageScope stage(ctx, kStageFeatures);
    DoorSession& s = ctx.session;
    s.backgroundColour = 0;
    PrintLine(ctx, kFormFeed);
    if (s.snoopOn != 0 || !s.IsRemote()) DrawStatusLine(ctx);

    s.currentColour = kBannerColour;
    for (const std::string& row : BannerRows()) PrintLine(ctx, row);
    PrintLine(ctx, "");

    for (const PictureRow& row : ScannerPicture(PictureOwner::kDoor)) PrintPieces(ctx, row);

    s.currentColour = kTagLineColour;
    PrintLine(ctx, TagLine());
    DoorPause(ctx, ctx.shortPauseMs);

    s.currentColour = 11;
    PrintLine(ctx, "");
    PrintLine(ctx, "                                  Version 1.00");

    s.currentColour = 13;
    PrintLine(ctx, CentredText(s.bbsName));
    PrintLine(ctx, CentredText(s.bbsPhone));
    PrintLine(ctx, "");

    // The caller is in: from here the idle watch looks after the node.
    s.loginDeadlineMs = 0;
    WaitForReturn(ctx);
    // Past the first screen a cursor report is nobody's answer.
    s.charsetAnswerLate = false;
  }
  RunMainMenu(ctx);
}

}  // namespace freqhaven
