/*
 * Prints each piece of text on the local screen and, for a remote session, on the caller's line.
 * Sysop keys are served first, then the colour goes out, then the text. Alongside, ctx.openLine
 * gathers the coloured pieces of the unfinished line, and PrintLine moves them to ctx.lastLine.
 */
#include "door/terminal/dual_output.h"

#include <string>
#include <utility>

namespace freqhaven {
namespace {

constexpr char kLineEnd[] = "\r\n";
// Erase, then home: DOS-style terminals home on the erase alone, VT100-style
// ones (xterm, tmux, PuTTY, most telnet clients) only on the second.
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";

}  // namespace

// ANSI counts red as 1 and blue as 4, the PC palette the other way round; 11 becomes 14.
// EmitColour needs this table filled.
void FillColourTable(DoorSession& session) {
  for (int i = 0; i < 32; ++i) session.pcColourOfAnsi[i] = (i & ~5) | ((i & 1) << 2) | ((i & 4) >> 2);
}

void EmitColour(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  // Equal colours would hide the text. The correction is stored in the session, so it lasts beyond
  // this call.
  if (s.currentColour == s.backgroundColour) {
    s.backgroundColour = 0;
    if (s.currentColour == 0) s.currentColour = 7;
  }
  int fg = s.currentColour & 31, bg = s.backgroundColour & 7;
  ctx.console.screen().SetColour(s.pcColourOfAnsi[fg], s.pcColourOfAnsi[bg]);
  if (!s.IsRemote()) return;
  // The reset comes first, or earlier blink and bold would stay on. Colour 26 on 0 gives
  // 32;40;5;1.
  std::string seq = "\x1b[0m\x1b[3";
  seq += static_cast<char>('0' + fg % 8);
  seq += ";4";
  seq += static_cast<char>('0' + bg);
  if (fg >= 16) seq += ";5";
  if (fg % 16 >= 8) seq += ";1";
  seq += "m";
  ctx.line.Send(seq);
}

void PrintLine(DoorContext& ctx, std::string_view text) {
  StageScope stage(ctx, kStagePrintLine);
  ctx.watch->ServeSysopKeys(ctx);
  if (ctx.session.ansiColourOn) EmitColour(ctx);
  bool remote = ctx.session.IsRemote();
  if (text == kFormFeed) {
    ctx.console.screen().Print(kFormFeed);
    ctx.console.screen().Print(kLineEnd);
    if (remote) ctx.line.Send(kClearScreen);
    ctx.openLine.clear();
    // Last, so that a warning due now lands on the cleared screen.
    ctx.watch->NewScreen(ctx);
    return;
  }
  std::string line(text);
  line += kLineEnd;
  ctx.console.screen().Print(line);
  if (remote) ctx.line.Send(line);
  // The two vectors trade places, so neither gives up its room: a listing
  // prints a line for every record.
  std::swap(ctx.lastLine, ctx.openLine);
  // After the swap lastLine holds the pieces PrintText left open, and this text completes them.
  ctx.lastLine.push_back({ctx.session.currentColour, ctx.session.backgroundColour, std::string(text)});
  ctx.openLine.clear();
}

void PrintText(DoorContext& ctx, std::string_view text) {
  StageScope stage(ctx, kStagePrintText);
  ctx.watch->ServeSysopKeys(ctx);
  if (ctx.session.ansiColourOn) EmitColour(ctx);
  bool remote = ctx.session.IsRemote();
  ctx.console.screen().Print(text);
  if (remote) ctx.line.Send(text == kFormFeed ? std::string_view(kClearScreen) : text);
  if (text == kFormFeed) {
    ctx.openLine.clear();
  } else {
    ctx.openLine.push_back({ctx.session.currentColour, ctx.session.backgroundColour, std::string(text)});
  }
}

void LocalPrintLine(DoorContext& ctx, std::string_view text) {
  ctx.watch->ServeSysopKeys(ctx);
  std::string line(text);
  line += kLineEnd;
  ctx.console.screen().Print(line);
}

void FlushOutput(DoorContext& ctx) {
  ctx.line.Flush();
  ctx.console.Flush();
}

}  // namespace freqhaven
