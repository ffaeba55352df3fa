// The plan for every case: line kind, protocol, progress shown or not.
#include "dsz/plan.h"

#include <gtest/gtest.h>

namespace dsz {
namespace {

// Feeds MakePlan a hand-written table of inputs and compares the answer field by field. The cases
// reach each of the eight line and ZMODEM pairs at least once; XMODEM and YMODEM share a row in
// MakePlan, so either one stands for both.
TEST(PlanTest, EveryCaseHasItsWay) {
  constexpr bool shown = true, dark = false;
  struct Case {
    LineKind line;
    Protocol protocol;
    bool progressShown;
    // Filled by position, in the order Plan declares its fields: swapping two of its bools there
    // would still compile and silently change what these rows mean.
    Plan plan;
  } cases[] = {
      //                                                 meeting           mover          -vv    reports stream relayND 1cpu  fg
      {LineKind::kRawSocket, Protocol::kXmodem, dark, {Meeting::kBeside, Mover::kNone, false, true, false, false, false, true}},
      {LineKind::kRawSocket, Protocol::kYmodem, shown, {Meeting::kBeside, Mover::kNone, false, true, false, false, false, true}},
      {LineKind::kRawSocket, Protocol::kZmodem, dark, {Meeting::kBeside, Mover::kNone, false, true, true, false, false, true}},
      {LineKind::kTerminal, Protocol::kXmodem, dark, {Meeting::kBeside, Mover::kNone, false, true, false, false, false, true}},
      {LineKind::kTerminal, Protocol::kYmodem, shown, {Meeting::kBeside, Mover::kNone, false, true, false, false, false, true}},
      {LineKind::kTerminal, Protocol::kZmodem, dark, {Meeting::kFed, Mover::kFeed, false, true, false, false, false, false}},
      {LineKind::kTerminal, Protocol::kZmodem, shown, {Meeting::kFed, Mover::kFeed, false, true, false, false, false, false}},
      {LineKind::kTelnetSocket, Protocol::kXmodem, dark, {Meeting::kRelay, Mover::kRelay, false, false, false, true, true, false}},
      {LineKind::kTelnetSocket, Protocol::kYmodem, shown, {Meeting::kRelay, Mover::kRelay, true, true, false, true, true, false}},
      {LineKind::kTelnetSocket, Protocol::kZmodem, shown, {Meeting::kRelay, Mover::kRelay, true, true, true, false, false, false}},
      {LineKind::kTelnetSocket, Protocol::kZmodem, dark, {Meeting::kRelay, Mover::kRelay, false, false, true, false, false, false}},
      {LineKind::kOther, Protocol::kYmodem, dark, {Meeting::kRelay, Mover::kRelay, false, false, false, true, true, false}},
      {LineKind::kOther, Protocol::kZmodem, shown, {Meeting::kRelay, Mover::kRelay, true, true, false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << static_cast<int>(c.line) << ", protocol "
                                      << static_cast<int>(c.protocol) << ", shown " << c.progressShown);
    const Plan got = MakePlan(c.line, c.protocol, c.progressShown);
    EXPECT_EQ(got.meeting, c.plan.meeting);
    EXPECT_EQ(got.mover, c.plan.mover);
    // The row's value and progressShown must both be true: a telnet YMODEM gives true when shown,
    // a telnet XMODEM false when dark, and a terminal's ZMODEM false either way.
    EXPECT_EQ(got.verbose, c.plan.verbose);
    // Here either one is enough: a terminal's ZMODEM reads reports even when dark, a telnet line
    // only when shown.
    EXPECT_EQ(got.readReports, c.plan.readReports);
    EXPECT_EQ(got.streamNoDelay, c.plan.streamNoDelay);
    // No row sets this together with streamNoDelay, so one policy governs the socket option at a
    // time.
    EXPECT_EQ(got.relayNoDelay, c.plan.relayNoDelay);
    EXPECT_EQ(got.oneProcessor, c.plan.oneProcessor);
    EXPECT_EQ(got.lendForeground, c.plan.lendForeground);
  }
}

}  // namespace
}  // namespace dsz
