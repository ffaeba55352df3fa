// The caller hangs up, or the BBS sends SIGHUP or SIGTERM, wherever the door
// may be waiting: it ends at once with the carrier-loss status, leaves the
// database as it was (or with the one whole record it appended), leaves no
// driver running, and gives the sysop's terminal back as it found it.
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"

namespace freqhaven::testing {
namespace {

enum class HangUpKind { kLineClosed, kSighup, kSigterm };
const char* const kKindNames[] = {"LineClosed", "Sighup", "Sigterm"};

void PrintTo(HangUpKind kind, std::ostream* os) { *os << kKindNames[static_cast<int>(kind)]; }

struct Place {
  const char* name;
  // Brings the door there; a failure when it did not get there.
  ::testing::AssertionResult (*reach)(PtyProgram& door);
  // The hang-up may come just after the record was appended.
  bool mayHoldNewRecord = false;
};

// Each step's failure says which wait ran out and ends with the last of the
// output; a step after a failed one is not taken.
using Reached = ::testing::AssertionResult;

Reached ToTitle(PtyProgram& door) {
  Reached r = door.ReadUntil("555-0100");
  return r ? door.ReadUntil(kPressReturn) : r;
}
Reached ToMainMenu(PtyProgram& door) {
  Reached r = ToTitle(door);
  return r ? Answer(door, "\r", "Enter Choice:  ") : r;
}
Reached ToRangeMenu(PtyProgram& door) {
  Reached r = ToMainMenu(door);
  if (r) r = Answer(door, "1", "1");
  if (!r) return r;
  size_t from = door.output().size();
  door.Write("\r");
  r = door.ReadUntil("View Menu", 5000, from);
  return r ? door.ReadUntil("Enter Choice:  ", 5000, from) : r;
}
Reached ToListingPage(PtyProgram& door) {
  // Range 1 holds more than a page: the first page waits for Enter with
  // the file open.
  Reached r = ToRangeMenu(door);
  return r ? Answer(door, "1\r", kPressReturn) : r;
}
Reached ToFrequencyPrompt(PtyProgram& door) {
  Reached r = ToMainMenu(door);
  return r ? Answer(door, "2\r", "  Frequency: ") : r;
}
Reached ToDescriptionPrompt(PtyProgram& door) {
  Reached r = ToFrequencyPrompt(door);
  return r ? Answer(door, "146.52\r", "Description: ") : r;
}
Reached JustAfterAdding(PtyProgram& door) {
  // Enter at the description, and the hang-up right behind it.
  Reached r = ToDescriptionPrompt(door);
  return r ? Answer(door, "NEW\r", "") : r;
}
Reached ToProtocolPrompt(PtyProgram& door) {
  Reached r = ToMainMenu(door);
  return r ? Answer(door, "3\r", "Which protocol to use (X)modem, (Y)modem, or (Z)modem: ") : r;
}
Reached ToTransferPause(PtyProgram& door) {
  Reached r = ToProtocolPrompt(door);
  return r ? Answer(door, "Z\r", " - Zmodem chosen - ") : r;
}
Reached ToTransfer(PtyProgram& door) {
  // sz's first header on the line: the driver is running.
  Reached r = ToTransferPause(door);
  return r ? door.ReadUntil("B00000000000000", 15000, door.output().rfind("chosen")) : r;
}
Reached ToThanksPause(PtyProgram& door) {
  Reached r = ToMainMenu(door);
  if (r) r = Answer(door, "5\r", "for using Freqhaven v1.00");
  return r ? door.ReadUntil(kPressReturn, 5000, door.output().rfind("Thanks")) : r;
}

const Place kPlaces[] = {
    {"TitlePause", ToTitle},
    {"MainMenu", ToMainMenu},
    {"RangeMenu", ToRangeMenu},
    {"ListingPage", ToListingPage},
    {"FrequencyPrompt", ToFrequencyPrompt},
    {"DescriptionPrompt", ToDescriptionPrompt},
    {"JustAfterAdding", JustAfterAdding, true},
    {"ProtocolPrompt", ToProtocolPrompt},
    {"TransferPause", ToTransferPause},
    {"Transfer", ToTransfer},
    {"ThanksPause", ToThanksPause},
};

std::string Database() {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += RecordLine("46." + std::to_string(100 + i), "CHANNEL " + std::to_string(i));
  return bytes;
}

// A fresh terminal's settings, as the sysop's terminal had them before the
// door started.
termios FreshTerminal() {
  int m, s;
  termios t{};
  if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(s, &t);
    close(m);
    close(s);
  }
  return t;
}

class HangUpTest : public ::testing::TestWithParam<std::tuple<int, HangUpKind>> {};

TEST_P(HangUpTest, EndsAtOnceLeavingNothingBehind) {
  const Place& place = kPlaces[std::get<0>(GetParam())];
  const HangUpKind kind = std::get<1>(GetParam());
  NodeDirectory node(Database());
  const std::string before = node.Database();

  // The driver gives up on a silent receiver only long after the test.
  PtyProgram door(DoorOptions(node, {.env = {{"FREQHAVEN_DSZ_IDLE_SECONDS", "60"}}}));
  ASSERT_TRUE(place.reach(door)) << place.name;

  const auto start = std::chrono::steady_clock::now();
  switch (kind) {
    case HangUpKind::kLineClosed: door.HangUp(); break;
    case HangUpKind::kSighup: door.Signal(SIGHUP); break;
    case HangUpKind::kSigterm: door.Signal(SIGTERM); break;
  }
  // A guard against a hang, not a measure of speed.
  const ExitStatus st = door.WaitExit(3000);
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("exit_ms", static_cast<int>(ms));
  std::printf("%s: ended %lld ms after the hang-up\n", place.name, ms);

  ASSERT_FALSE(st.timedOut) << place.name;
  EXPECT_TRUE(st.exited) << "signal " << st.signal;
  EXPECT_EQ(st.code, 3);

  const std::string after = node.Database();
  if (place.mayHoldNewRecord && after != before)
    EXPECT_EQ(after, before + RecordLine("146.52", "NEW"));
  else
    EXPECT_EQ(after, before);

  // Nothing of the session runs on: no driver, no sz.
  std::vector<pid_t> left;
  for (int i = 0; i < 100 && !(left = SessionProcesses(door.pid())).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(left.empty()) << left.size() << " processes left, first " << left[0];

  const termios fresh = FreshTerminal(), now = door.TerminalSettings();
  EXPECT_EQ(now.c_iflag, fresh.c_iflag);
  EXPECT_EQ(now.c_oflag, fresh.c_oflag);
  EXPECT_EQ(now.c_lflag, fresh.c_lflag);
  EXPECT_EQ(now.c_cflag, fresh.c_cflag);
  EXPECT_EQ(now.c_cc[VMIN], fresh.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], fresh.c_cc[VTIME]);
  // The sysop's screen is left usable: cursor shown, whole-screen scrolling.
  const std::string& term = door.terminalOutput();
  EXPECT_TRUE(HoldsText(term, "\x1b[?25h", 80));
}

std::string Name(const ::testing::TestParamInfo<HangUpTest::ParamType>& info) {
  return std::string(kPlaces[std::get<0>(info.param)].name) + "_" + kKindNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, HangUpTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kPlaces))),
                                            ::testing::Values(HangUpKind::kLineClosed, HangUpKind::kSighup,
                                                              HangUpKind::kSigterm)),
                         Name);

}  // namespace
}  // namespace freqhaven::testing
