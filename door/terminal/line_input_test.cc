#include "door/terminal/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "door/terminal/dual_output.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;

struct InputDoor : FakeDoor {
  explicit InputDoor(int local = 0) {
    FillColourTable(ctx.session);
    ctx.session.localMode = local;
    ctx.session.localBackspace = "\x1d \x1d";
    ctx.session.remoteBackspace = "\b \b";
  }
  std::string Row(int r) const { return console.Row(r); }
};

// Each case: what arrives, one read per wait ("L:" a local key), what
// comes back, and what the caller's line got. A read holds keys taken one
// at a time; only a cursor or function key's escape sequence is one key.
TEST(ReadLineTest, InputUnits) {
  struct {
    std::vector<std::string> units;
    std::string line, sent;
  } cases[] = {
      {{"\r"}, "", ""},
      {{"3", "\b", "2", "\r"}, "2", "3\b \b2"},
      {{"3", "\x7f", "2", "\r"}, "2", "3\b \b2"},  // DEL, the Backspace key of today's terminals
      {{"\b", "\x7f", "a", "\r"}, "A", "A"},
      {{"ab", "\x7f\b\x7f" "c\r"}, "C", "AB\b \b\b \bC"},
      {{"ab", "\r"}, "AB", "AB"},
      {{"4\r"}, "4", "4"},
      {{"146.52\r"}, "146.52", "146.52"},
      {{"x\ry", "\r"}, "X", "X"},  // after the Enter: type-ahead
      {{"\n", "\0", "a", "\r"}, "A", "A"},
      {{"\x1b", "\n", "\x01", "\r"}, "", ""},
      {{"a\x1b[A\x1b[1;5D\x1bOP\x1b[2~b\r"}, "AB", "AB"},
      {{"\x1bx\x1b\x1b[Cy\r"}, "XY", "XY"},  // a lone Escape takes nothing with it
      {{"\x82z", "\r"}, "\x82Z", "\x82Z"},
      {{"L:\0\x48", "L:q", "\r"}, "Q", "Q"},
      {{"a", "L:\r"}, "A", "A"},
      // A sequence split across reads is held for its rest.
      {{"\x1b", "[A", "1\r"}, "1", "1"},
      {{"\x1b[", "A1\r"}, "1", "1"},
      {{"\x1b[24;8", "0R", "1\r"}, "1", "1"},
      {{"146.", "\x1b", "[D", "53\r"}, "146.53", "146.53"},
      {{"\x1b", "O", "P", "x\r"}, "X", "X"},
      {{"\x1b", "\x1b", "[C", "y\r"}, "Y", "Y"},
      {{"\x1b]11;rgb:0000/", "0000/0000\a", "z\r"}, "Z", "Z"},
      {{"\x1b[1", "\r"}, "", ""},  // an Enter ends a sequence, and is one
      {{"a\xff\x7f\r"}, "A", "A\xff\b \b"},  // a raw line's IAC, then DEL
  };
  for (const auto& c : cases) {
    InputDoor d;
    for (const std::string& u : c.units) {
      if (u.rfind("L:", 0) == 0) d.Key(u.substr(2)); else d.Type(u);
    }
    EXPECT_EQ(ReadLine(d.ctx), c.line) << c.units.size() << c.units[0];
    EXPECT_EQ(d.line.All(), c.sent) << c.units[0];
  }
}

// A line-mode telnet client ends each line with CR LF, some with CR NUL:
// each line ends once, and its second byte never counts as a key.
TEST(ReadLineTest, EachLineEndsOnceAndTheRestOfItsReadIsLost) {
  InputDoor d;
  d.Type("1\r\n").Type("b\r\0").Type("\r2").Type("3\r");
  EXPECT_EQ(ReadLine(d.ctx), "1");
  EXPECT_EQ(ReadLine(d.ctx), "B");
  EXPECT_EQ(ReadLine(d.ctx), "");
  EXPECT_EQ(ReadLine(d.ctx), "3");
  EXPECT_EQ(d.line.All(), "1B3");
  EXPECT_TRUE(d.waiter.script.empty());
}

TEST(ReadLineTest, LocalKeyGoesBeforeWaitingLineCharactersAndTypeAheadIsLost) {
  InputDoor d;
  d.line.input = {'o', 'l', 'd'};  // waiting before the read: discarded
  d.keyboard.keys = {"k"};          // local type-ahead stays
  d.Type("ab").Type("\r");
  // One wait brings "ab"; the local key was taken first, on an earlier pass.
  EXPECT_EQ(ReadLine(d.ctx), "KAB");
  EXPECT_EQ(d.line.All(), "KAB");
  EXPECT_EQ(d.Row(1), "KAB");
}

TEST(ReadLineTest, BackspaceErasesOnBothScreens) {
  InputDoor d;
  d.Enter("3").Type("\b").Type("2").Type("\r");
  d.waiter.script.erase(d.waiter.script.begin() + 1);  // drop the first Enter
  EXPECT_EQ(ReadLine(d.ctx), "2");
  EXPECT_EQ(d.Row(1), "2");
}

TEST(ReadLineTest, KeysPastTheLimitAreDroppedUnechoedAndBackspaceStillErases) {
  InputDoor d;
  d.Type("abcde").Type("\b\b").Type("xyz").Type("\r");
  EXPECT_EQ(ReadLine(d.ctx, 3), "AXY");
  EXPECT_EQ(d.Row(1), "AXY");
  for (const char* dropped : {"D", "E", "Z"}) EXPECT_EQ(d.line.All().find(dropped), std::string::npos) << dropped;
}

TEST(ReadLineTest, LocalModeReadsOnlyTheKeyboardAndSendsNothing) {
  InputDoor d(1);
  d.line.input = {'x'};
  d.LocalEnter("hi");
  EXPECT_EQ(ReadLine(d.ctx), "HI");
  EXPECT_EQ(d.line.All(), "");
  EXPECT_EQ(d.Row(1), "HI");
}

TEST(ReadLineTest, FlushesBeforeEveryWait) {
  InputDoor d;
  PrintText(d.ctx, "Prompt: ");
  d.Type("a").Type("\r");
  ReadLine(d.ctx);
  EXPECT_EQ(d.line.sent, "Prompt: A");
  EXPECT_GE(d.console.flushes, 2);
}

// Counts what ReadLine tells the session's watch.
struct CountingWatch : SessionWatch {
  void WaitBegins(DoorContext&) override { ++waits; }
  void KeyTyped(DoorContext&) override { ++keys; }
  int waits = 0, keys = 0;
};

// The watch hears of every key the caller typed, one at a time however
// they arrive, and of none that the terminal sent by itself.
TEST(ReadLineTest, TheWatchHearsOfEachTypedKeyAndOfNoReply) {
  struct {
    std::string read;
    int keys;
  } cases[] = {
      {"ab\r", 3},
      {"a\x1b[24;80Rb\r", 3},             // a cursor position report
      {"\x1b]11;rgb:0000/0000/0000\a\r", 1},  // a colour query's answer
      {"\x1b[Ax\r", 3},                    // an arrow key is a key
      {"\xff\xfb\x18x\r", 2},              // a telnet command
      {"\xff\xffx\r", 3},                  // IAC IAC: the typed 255
  };
  for (const auto& c : cases) {
    InputDoor d;
    CountingWatch watch;
    d.ctx.watch = &watch;
    d.Type(c.read);
    ReadLine(d.ctx);
    EXPECT_EQ(watch.keys, c.keys) << c.read.substr(1);
    EXPECT_EQ(watch.waits, 1);
  }
}

TEST(WaitForReturnTest, PromptInBlinkingGreenAnswerInRed) {
  InputDoor d;
  d.ctx.session.ansiColourOn = 1;
  d.Type("x").Type("\r");
  WaitForReturn(d.ctx);
  EXPECT_EQ(d.line.All(), "\x1b[0m\x1b[32;40;5;1m" + std::string(19, ' ') +
                              "H i t   R e t u r n   T o   C o n t i n u e \r\n" + "\x1b[0m\x1b[31;40mX");
  InputDoor local(1);
  local.LocalEnter("");
  WaitForReturn(local.ctx);
  EXPECT_EQ(local.Row(1), std::string(19, ' ') + "H i t   R e t u r n   T o   C o n t i n u e");
}

}  // namespace
}  // namespace freqhaven
