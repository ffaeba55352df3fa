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

// Each case: the units typed, one per wait ("L:" a local key), what comes
// back, and what the caller's line got.
TEST(ReadLineTest, InputUnits) {
  struct {
    std::vector<std::string> units;
    std::string line, sent;
  } cases[] = {
      {{"\r"}, "", ""},
      {{"3", "\b", "2", "\r"}, "2", "3\b \b2"},
      {{"\b", "a", "\r"}, "A", "A"},
      {{"ab", "\r"}, "AB", "AB"},
      {{"x\ry", "\r"}, "X\rY", "X\rY"},
      {{"\r\n", "\r"}, "", ""},
      {{"\x1b", "\n", "\x7f", "\r"}, "\x7f", "\x7f"},
      {{"\x82z", "\r"}, "\x82Z", "\x82Z"},
      {{"L:\0\x48", "L:q", "\r"}, "Q", "Q"},
      {{"a", "L:\r"}, "A", "A"},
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
