/*
 * Shows two paragraphs in different colours and a blinking question, so that the caller can judge
 * by eye whether colour works, then sets the session's colour mode from the answer.
 */
#include "door/startup/colour_offer.h"

#include "door/terminal/colour_output.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"

namespace freqhaven {

void OfferColour(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!ctx.settings.colourOffer || s.colourMode == 2 || !s.colourCapable) return;
  // Kept because any answer but Y must put back exactly this mode, be it 0 or 1.
  const int earlier = s.colourMode;
  // The offer itself is in colour: a caller who can see it can use it.
  s.ansiColourOn = 1;
  s.currentColour = 3;
  PrintLine(ctx, "");
  PrintLine(ctx, "Your color selection mode indicates that in the BBS you prefer plain");
  PrintLine(ctx, "ASCII text. Color is RECOMMENDED for this game.  You may change to color");
  PrintLine(ctx, "mode inside this game (affects this game only and this session only)");
  s.currentColour = 4;
  PrintLine(ctx, "");
  s.currentColour = 12;
  PrintLine(ctx, "Your system is capable of supporting `color' use IF this paragraph is");
  PrintLine(ctx, "a different color than the last  -- or if the question below blinks.");
  s.currentColour = 4;
  PrintLine(ctx, "");
  // Colour 23 is white (7) with blink (16), as the paragraph above promises.
  s.currentColour = 23;
  PrintText(ctx, "      Use COLOR (Y/N)? ");
  s.colourMode = ReadLine(ctx) == "Y" ? 2 : earlier;
  // Settles ansiColourOn by the final mode; without it a caller who declined would stay in the
  // colour forced on for the offer.
  ChooseColourOutput(ctx);
}

}  // namespace freqhaven
