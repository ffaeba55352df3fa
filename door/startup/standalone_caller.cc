#include "door/startup/standalone_caller.h"

#include "door/leaving/activity_log.h"
#include "door/startup/charset_probe.h"
#include "door/startup/read_drop_file.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/line_input.h"
#include "platform/settings.h"

namespace freqhaven {
namespace {

// Asks until a name comes; empty after kNameAttempts blank answers.
std::string AskCallerName(DoorContext& ctx) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    PrintLine(ctx, "");
    PrintText(ctx, kNamePrompt);
    const std::string name = CallerNameOf(ReadLine(ctx, kMostNameLength));
    PrintLine(ctx, "");
    if (!name.empty()) return name;
  }
  return {};
}

[[noreturn]] void ShowOutNameless(DoorContext& ctx) {
  PrintLine(ctx, kNameNotGiven);
  FlushOutput(ctx);
  LogActivity(ctx, "no-name");
  if (ctx.session.portOpen == kTrue) ctx.line.Close();
  throw DoorExit{kExitNormal};
}

}  // namespace

std::string CallerNameOf(std::string_view text) {
  // Blanks in a row are one: a typed name's two blanks would end the
  // first name and leave the last one empty.
  std::string name;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) continue;
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  if (name.size() > kMostNameLength) name.resize(kMostNameLength);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string TakeCallerTag(std::string_view text, std::string& tag) {
  tag.clear();
  const size_t close = text.find(']');
  if (text.empty() || text.front() != '[' || close == std::string_view::npos) return std::string(text);
  tag = std::string(text.substr(0, close + 1));
  return std::string(text.substr(close + 1));
}

void ReadStandaloneCaller(DoorContext& ctx) {
  StageScope stage(ctx, kStageRbbs);
  DoorSession& s = ctx.session;
  s.dropFileKind = "standalone";
  s.connectSpeed.clear();
  s.colourMode = 2;
  s.colourCapable = true;
  s.snoopOn = -1;
  s.localMode = 0;
  // A limit of its own: without a BBS nothing else gives the caller's time.
  s.minutesLeft = platform::StandaloneMinutesSetting();
  if (s.minutesLeft > 0) ctx.settings.timeLimit = true;

  // Before anything is shown: the name may be typed in UTF-8.
  ProbeCallerCharset(ctx);

  std::string name = CallerNameOf(TakeCallerTag(ctx.line.rloginName(), s.callerTag));
  if (name.empty()) name = CallerNameOf(s.commandCaller);
  if (name.empty()) name = AskCallerName(ctx);
  if (name.empty()) ShowOutNameless(ctx);
  // One blank more, so that a one-word name is a first name alone.
  s.callerName = name + " ";
  SplitCallerName(s);
}

}  // namespace freqhaven
