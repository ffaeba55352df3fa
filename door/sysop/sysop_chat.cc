#include "door/sysop/sysop_chat.h"

#include <string>

#include "door/leaving/activity_log.h"
#include "door/sysop/idle_watch.h"
#include "door/sysop/snoop_key.h"
#include "door/sysop/time_limit.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/prompt_line.h"

namespace freqhaven {
namespace {

constexpr char kEscape = '\x1b';

// What both sides see of the chat: one line at a time, wrapped at a word
// where the line has one.
class ChatScreen {
 public:
  explicit ChatScreen(DoorContext& ctx) : ctx_(ctx) {}

  void Key(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 8 || byte == 127) {
      if (line_.empty()) return;
      line_.pop_back();
      ctx_.console.screen().Print(ctx_.session.localBackspace);
      ctx_.line.Send(ctx_.session.remoteBackspace);
      return;
    }
    if (byte == 13) {
      NewLine();
      return;
    }
    if (byte < 32) return;
    if (line_.size() >= kChatWidth) Wrap(c);
    if (c == ' ' && line_.empty() && wrapped_) return;  // the blank that made the wrap
    wrapped_ = false;
    Both(std::string(1, c));
    line_ += c;
  }

  // Ends a line that has text, so the closing lines stand on their own.
  void Finish() {
    if (!line_.empty()) NewLine();
  }

 private:
  void Both(const std::string& bytes) {
    ctx_.console.screen().Print(bytes);
    ctx_.line.Send(bytes);
  }
  void NewLine() {
    Both("\r\n");
    line_.clear();
  }
  // The last word of a full line moves to the next one.
  void Wrap(char next) {
    const size_t blank = line_.rfind(' ');
    std::string word;
    if (next != ' ' && blank != std::string::npos && blank + 1 < line_.size()) {
      word = line_.substr(blank + 1);
      for (size_t i = 0; i < word.size(); ++i) {
        ctx_.console.screen().Print(ctx_.session.localBackspace);
        ctx_.line.Send(ctx_.session.remoteBackspace);
      }
    }
    NewLine();
    wrapped_ = true;
    if (!word.empty()) {
      Both(word);
      line_ = word;
    }
  }

  DoorContext& ctx_;
  std::string line_;
  bool wrapped_ = false;
};

}  // namespace

void RunSysopChat(DoorContext& ctx) {
  DoorSession& s = ctx.session;
  if (!s.IsRemote()) return;
  LogActivity(ctx, "chat");
  const long long startMs = ctx.clock.NowMs();
  const SavedPrompt prompt = BreakPrompt(ctx);
  LocalPrintLine(ctx, "SysOp - Hit ESC to exit chat mode");
  PrintLine(ctx, "Yo!  This is " + s.sysopFirstName + ",");
  ChatScreen chat(ctx);
  for (;;) {
    // The caller's time stands still: no watch looks in.
    const TakenKey taken = *NextKey(ctx, {.lineWait = false, .timed = false});
    if (taken.local && taken.Is(kEscape)) break;
    // Function and cursor keys have no place in a chat, nor what the
    // caller's terminal sent by itself; the caller cannot end the chat.
    if (!taken.key.typed || taken.key.function()) continue;
    chat.Key(static_cast<char>(taken.key.byte));
  }
  chat.Finish();
  PrintLine(ctx, "");
  PrintLine(ctx, "Chat mode terminated");
  FreezeCallerTime(ctx, static_cast<double>(ctx.clock.NowMs() - startMs) / 1000.0);
  NoteKey(ctx);
  ResumePrompt(ctx, prompt);
}

}  // namespace freqhaven
