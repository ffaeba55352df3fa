#include "door/terminal/key_wait.h"

#include <gtest/gtest.h>

#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;

// Waiting on something else than a key (a child, a descriptor): the
// sysop's keys are served meanwhile, and the wait ends when `done` says.
TEST(NextKeyTest, AWaitForSomethingElseServesTheSysopsKeysAndEnds) {
  FakeDoor d;
  d.ctx.session.portOpen = kTrue;
  d.waiter.deliverDuringPauses = true;  // the wait looks at `done` each second
  d.Key(platform::kKeyF9);
  int looks = 0;
  const std::optional<TakenKey> key =
      NextKey(d.ctx, {.fromCaller = false, .lineWait = false, .timed = false, .extraFd = 7, .done = [&] { return ++looks > 1; }});
  EXPECT_FALSE(key.has_value());
  EXPECT_EQ(d.ctx.session.snoopOn, -1);  // F9 toggled the snoop
  EXPECT_EQ(looks, 2);
}

// The keys of one read one at a time; a control character other than
// Erase and Enter goes to no reader, but was typed.
TEST(NextKeyTest, KeysOfOneReadComeOneAtATime) {
  FakeDoor d;
  d.Type("a\x01\x7f\r");
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += static_cast<char>(NextKey(d.ctx)->key.byte);
  EXPECT_EQ(keys, "a\b\r");
}

// A fixed pause goes through the same wait: it ends at its time and takes
// no key, so what either side typed meanwhile is the next reader's.
TEST(NextKeyTest, APauseEndsAtItsTimeAndLeavesTheKeysForTheirReader) {
  FakeDoor d;
  d.keyboard.keys.push_back("x");
  d.line.input.push_back('y');
  DoorPause(d.ctx, 700);
  EXPECT_GE(d.clock.nowMs, 700);
  const std::optional<TakenKey> first = NextKey(d.ctx);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->local && first->Is('x'));
  const std::optional<TakenKey> second = NextKey(d.ctx);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(!second->local && second->Is('y'));
}

}  // namespace
}  // namespace freqhaven
