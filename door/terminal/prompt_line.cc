/*
 * Ends a half-typed line so a message can stand alone, then prints that line again. BreakPrompt
 * copies the pieces, typed text and colours out of the context, and ResumePrompt replays the copy.
 * Both calls of a pair need the same `localOnly`: a local break leaves the caller's line and
 * ctx.openLine untouched, so only the local screen needs the replay.
 */
#include "door/terminal/prompt_line.h"

#include "door/terminal/dual_output.h"

namespace freqhaven {
namespace {

// Pieces with empty text, which only change colour, do not count.
bool HasText(const std::vector<PrintedPiece>& pieces) {
  for (const PrintedPiece& p : pieces)
    if (!p.text.empty()) return true;
  return false;
}

// One piece on the local screen alone, in its colour when colour is on.
void LocalPiece(DoorContext& ctx, const PrintedPiece& piece) {
  const DoorSession& s = ctx.session;
  if (s.ansiColourOn) ctx.console.screen().SetColour(s.pcColourOfAnsi[piece.colour & 31], s.pcColourOfAnsi[piece.background & 7]);
  ctx.console.screen().Print(piece.text);
}

void BothPiece(DoorContext& ctx, const PrintedPiece& piece, bool lineEnd) {
  ctx.session.currentColour = piece.colour;
  ctx.session.backgroundColour = piece.background;
  if (lineEnd) {
    PrintLine(ctx, piece.text);
  } else {
    PrintText(ctx, piece.text);
  }
}

}  // namespace

SavedPrompt BreakPrompt(DoorContext& ctx, bool localOnly) {
  SavedPrompt p;
  p.openLine = ctx.openLine;
  p.lastLine = ctx.lastLine;
  p.typing = ctx.typing != nullptr;
  if (p.typing) p.typed = *ctx.typing;
  p.colour = ctx.session.currentColour;
  p.background = ctx.session.backgroundColour;
  p.broken = HasText(p.openLine) || !p.typed.empty();
  if (p.broken) {
    ctx.console.screen().Print("\r\n");
    if (!localOnly && ctx.session.IsRemote()) ctx.line.Send("\r\n");
  }
  if (!localOnly) ctx.openLine.clear();
  return p;
}

void ResumePrompt(DoorContext& ctx, const SavedPrompt& p, bool localOnly) {
  // WaitForReturn ends its prompt with PrintLine and then only sets a colour, so the text to bring
  // back is in lastLine.
  const bool lead = p.typing && !HasText(p.openLine) && HasText(p.lastLine);
  if (localOnly) {
    if (lead) {
      for (const PrintedPiece& piece : p.lastLine) LocalPiece(ctx, piece);
      ctx.console.screen().Print("\r\n");
    }
    for (const PrintedPiece& piece : p.openLine) LocalPiece(ctx, piece);
    ctx.console.screen().Print(p.typed);
  } else {
    if (lead) {
      // Only the last piece gets the line end, which keeps the pieces on one row.
      for (size_t i = 0; i < p.lastLine.size(); ++i) BothPiece(ctx, p.lastLine[i], i + 1 == p.lastLine.size());
    }
    for (const PrintedPiece& piece : p.openLine) BothPiece(ctx, piece, false);
    // The typed text goes out as ReadLine echoed it, in the colour in force.
    ctx.console.screen().Print(p.typed);
    if (ctx.session.IsRemote()) ctx.line.Send(p.typed);
  }
  // BothPiece overwrites both session colours with each piece's own, so they are restored last.
  ctx.session.currentColour = p.colour;
  ctx.session.backgroundColour = p.background;
}

}  // namespace freqhaven
