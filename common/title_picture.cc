/*
 * Builds the fixed texts and colours of the title picture and hands them out by reference. The
 * drawings are written in UTF-8 and pass through Cp437 piece by piece, while the tag line is plain
 * ASCII and needs no conversion. Each table is a static local, built on the first call and kept
 * until the program ends, so callers may hold the references but cannot change what they see.
 */
#include "common/title_picture.h"

#include "common/cp437.h"

namespace freqhaven {

const std::vector<std::string>& BannerRows() {
  static const std::vector<std::string> rows = [] {
    // The size has to match the number of rows: a larger one would leave null pointers for the
    // loop below to pass to Cp437.
    const char* utf8[5] = {
        "   ██████  █████▄  ██████  ▄████▄  ██  ██  ▄████▄  ██  ██  ██████  ██▄  ██",
        "   ██      ██  ██  ██      ██  ██  ██  ██  ██  ██  ██  ██  ██      ███▄ ██",
        "   █████   █████▀  █████   ██  ██  ██████  ██████  ██  ██  █████   ██▀█▄██",
        "   ██      ██ ▀█▄  ██      ██ ▀█▄  ██  ██  ██  ██  ▀█▄▄█▀  ██      ██ ▀███",
        "   ██      ██  ██  ██████  ▀███▀█  ██  ██  ██  ██    ▀▀    ██████  ██   ██",
    };
    std::vector<std::string> out;
    for (const char* row : utf8) out.push_back(Cp437(row));
    return out;
  }();
  return rows;
}

namespace {

// The arguments colour the shaded squares from left to right: a, b and c in the sixth row, d, e
// and f in the eighth. Colours that both pictures share are written into the rows themselves.
std::vector<PictureRow> MakePicture(int a, int b, int c, int d, int e, int f) {
  auto P = [](int colour, const char* utf8) { return ColouredPiece{colour, Cp437(utf8)}; };
  return {
      {P(8, "                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗")},
      {P(8, "                     ║ "), P(15, "O N"), P(8, " │  ██▀██    ██▀██  │R "),
       P(2, "■■■"), P(11, "■■■"), P(17, "■■■"), P(8, "║")},
      {P(8, "                     ║ ┌█┐ │  ██▄██    ██▄██  ├──┼┼┼┼┼┼┼┼┼╢")},
      {P(8, "          ┌─────────┐║ │█│ │  "), P(7, "TUNER   SQUELCH"), P(8, " │L "),
       P(2, "■■■"), P(11, "■■■"), P(17, "■■■"), P(8, "║┌─────────┐")},
      {P(8, "          │"), P(15, "░░░░░░░░░"),
       P(8, "│║ │││ ├──────────┬───────┴──┴┴┴┴┴┴┴┴┴╢│"), P(15, "░░░░░░░░░"), P(8, "│")},
      {P(8, "          │"), P(15, "░░░░░░░░░"), P(8, "├╢ │││ │"), P(a, "▒▒▒"), P(b, " ▒▒"),
       P(c, " ▒▒▒"), P(8, "│"), P(1, "┌─┐┌─┐ ┌─┐┌─┐┌─┐┌─┐"), P(8, "╟┤"), P(15, "░░░░░░░░░"),
       P(8, "│")},
      {P(8, "          │"), P(15, "░░░░░░░░░"), P(8, "│║ └─┘ ├──────────┤ "),
       P(1, "─┤│ │ ├─┐┌─┘└─┐│ │"), P(8, "║│"), P(15, "░░░░░░░░░"), P(8, "│")},
      {P(8, "          │"), P(15, "░░░░░░░░░"), P(8, "│║ OFF │"), P(d, "▒▒▒ "), P(e, "▒▒ "),
       P(f, "▒▒▒"), P(8, "│"), P(1, "└─┘└─┘∙└─┘└─┘└─┘└─┘"), P(8, "║│"), P(15, "░░░░░░░░░"),
       P(8, "│")},
      {P(8, "          └─────────┘╚═════╧══════════╧═══════════════════╝└─────────┘")},
  };
}

}  // namespace

const std::vector<PictureRow>& ScannerPicture(PictureOwner owner) {
  // The lower squares mirror the upper ones: 9, 10, 6 stands above 6, 10, 9. Both pictures are
  // built on the first call, whichever owner asks.
  static const std::vector<PictureRow> door = MakePicture(9, 10, 6, 6, 10, 9);
  static const std::vector<PictureRow> utility = MakePicture(12, 10, 3, 3, 10, 12);
  return owner == PictureOwner::kDoor ? door : utility;
}

const std::string& TagLine() {
  static const std::string line =
      "             Where users can swap scanning frequencies with ease...";
  return line;
}

}  // namespace freqhaven
