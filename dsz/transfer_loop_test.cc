// The transfer loop's end rules, each with a real sz stand-in (a shell in a
// process group of its own) and a socket pair for the caller's line; the
// mover is a stand-in that reports what the case says moved.
#include "dsz/transfer_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "dsz/line_cancel.h"
#include "platform/signal_state_posix.h"

namespace dsz {
namespace {

// A mover with no descriptors: at its first look it says what the case
// wants to have moved.
class StandInMover : public TransferMover {
 public:
  bool answered = false;   // the receiver answered: the watchdog disarmed
  bool closingHeader = false;  // YMODEM's closing header went out
  void Want(const TransferState&, pollfd*) override {}
  void Move(TransferState&, const pollfd*) override {}
  void Look(TransferState& state, double now) override {
    if (answered && state.armed) {
      state.armed = false;
      state.lastMoved = now;
    }
    if (closingHeader && state.batchEndAt < 0) state.batchEndAt = now;
  }
  bool SzHasLine() const override { return true; }
  bool ReceiverSpoke(const TransferState& state) const override { return !state.armed; }
  int LongestWaitMs() const override { return 50; }
};

pid_t StartInItsOwnGroup(const char* script) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

struct EndCase {
  const char* name;
  const char* sz;  // the stand-in's script
  bool answered, closingHeader;
  RelayEnd end;
  bool cancelSent;  // the caller's program is told the transfer is over
};

const EndCase kEndCases[] = {
    {"SilentReceiver", "exec sleep 30", false, false, RelayEnd::kWatchdog, false},
    {"StillLine", "exec sleep 30", true, false, RelayEnd::kStalled, true},
    {"ClosingHeaderUnanswered", "exec sleep 30", true, true, RelayEnd::kBatchEnded, false},
    {"SzStopped", "kill -STOP $$; exec sleep 30", false, false, RelayEnd::kChildStopped, false},
    {"SzExited", "exit 7", false, false, RelayEnd::kChildExited, false},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TransferLoopTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(TransferLoopTest, EachRuleEndsTheTransferAndEndsSz) {
  const EndCase& c = GetParam();
  freqhaven::platform::InstallSignalHandling();
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  StandInMover mover;
  mover.answered = c.answered;
  mover.closingHeader = c.closingHeader;
  RelayOptions options;
  // Short only for the rule the case is about: the others stay out of it.
  options.idleSeconds = c.end == RelayEnd::kWatchdog ? 0.3 : 30;
  options.stallSeconds = c.end == RelayEnd::kStalled ? 0.3 : 30;
  const pid_t sz = StartInItsOwnGroup(c.sz);
  const RelayResult result =
      RunTransferLoop({line[0], line[0], sz, freqhaven::platform::SignalWakeFd()}, options, mover);
  EXPECT_EQ(static_cast<int>(result.end), static_cast<int>(c.end));
  if (c.end == RelayEnd::kChildExited) {
    EXPECT_TRUE(WIFEXITED(result.childStatus) && WEXITSTATUS(result.childStatus) == 7);
  } else {
    EXPECT_TRUE(WIFSIGNALED(result.childStatus)) << "sz is ended, not left running";
  }
  EXPECT_EQ(kill(sz, 0), -1) << "sz is reaped";
  char got[64] = {};
  const ssize_t n = recv(line[1], got, sizeof got, MSG_DONTWAIT);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), c.cancelSent ? kCancel : "");
  close(line[0]);
  close(line[1]);
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, TransferLoopTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dsz
