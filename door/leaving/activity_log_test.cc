/*
 * Checks the activity log by writing real files in a scratch directory and comparing their whole
 * contents. The fake clock stands still, so the expected lines can all carry the same date and
 * time. Relative names such as FREQHAVEN.LOG are resolved in the current directory, so a
 * ScratchDir must exist before the first event is logged.
 */
#include "door/leaving/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/testing/fake_platform.h"
#include "door/testing/scratch_dir.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::ScratchDir;

// A door with its log switched on, which a plain FakeDoor has off. An empty path selects the
// default name, and the blank in " 3" lets the expected lines show that the node number is
// trimmed.
struct LogDoor : FakeDoor {
  explicit LogDoor(std::string path = "") {
    ctx.activityLog = {.on = true, .path = std::move(path)};
    ctx.session.programTitle = "Freqhaven 1.00";
    ctx.session.nodeText = " 3";
    ctx.session.callerFirstName = "John";
    ctx.session.callerLastName = "Smith";
  }
};

TEST(LogTextTest, ControlBytesAreShownAsCaretLetters) {
  EXPECT_EQ(LogText("plain text"), "plain text");
  EXPECT_EQ(LogText("\x1b[2J"), "^[[2J");
  // The length 6 is needed because of the zero byte: built from the pointer alone, the string
  // would end after the first letter.
  EXPECT_EQ(LogText(std::string("a\0b\r\n\x7f", 6)), "a^@b^M^J^?");
  // Code page 437 bytes stay as they are.
  EXPECT_EQ(LogText("\x82t\xe9 \xff"), "\x82t\xe9 \xff");
}

TEST(ActivityLogTest, OneLinePerEventInTheDoorsDirectory) {
  ScratchDir dir;
  LogDoor door;
  LogActivity(door.ctx, "chat");
  door.ctx.session.callerFirstName = "Evil\x1b[2J";
  LogRecordAdded(door.ctx, "146.52", "Calling \x07 channel");
  LogRangeListed(door.ctx, 100, 200);
  LogTimeChange(door.ctx, 30);
  // An empty device drops the " in " part, so the line ends after 400.
  LogErrorLogged(door.ctx, 70, 400, "");
  LogLeaving(door.ctx, kExitIdle);
  door.ctx.session.callerFirstName.clear();
  door.ctx.session.callerLastName.clear();
  LogActivity(door.ctx, "carrier-lost");
  EXPECT_EQ(ScratchDir::Read("FREQHAVEN.LOG"),
            "2026-03-15 14:03:22 node 3 John Smith chat\n"
            "2026-03-15 14:03:22 node 3 Evil^[[2J Smith add \"146.52\" \"Calling ^G channel\"\n"
            "2026-03-15 14:03:22 node 3 Evil^[[2J Smith list 100-200 MHz\n"
            "2026-03-15 14:03:22 node 3 Evil^[[2J Smith time 30 minutes\n"
            "2026-03-15 14:03:22 node 3 Evil^[[2J Smith error 70 at 400\n"
            "2026-03-15 14:03:22 node 3 Evil^[[2J Smith leave status 6 (idle)\n"
            "2026-03-15 14:03:22 node 3 - carrier-lost\n");
  EXPECT_FALSE(ScratchDir::Exists("ERRORS.DOR"));
}

TEST(ActivityLogTest, AnExistingLogIsFoundWithoutRegardToCaseAndOffWritesNothing) {
  ScratchDir dir;
  ScratchDir::Write("freqhaven.log", "old\n");
  {
    LogDoor door;
    LogActivity(door.ctx, "hang-up");
  }
  EXPECT_EQ(ScratchDir::Read("freqhaven.log"), "old\n2026-03-15 14:03:22 node 3 John Smith hang-up\n");
  FakeDoor off;  // as the unit tests run the door: no log
  LogActivity(off.ctx, "hang-up");
  // The path is opened only when an event is logged, so the logs directory may be created after
  // the door.
  LogDoor elsewhere(dir.path() + "/logs/door.log");
  ::mkdir("logs", 0755);
  LogActivity(elsewhere.ctx, "idle");
  EXPECT_EQ(ScratchDir::Read("logs/door.log"), "2026-03-15 14:03:22 node 3 John Smith idle\n");
  // Shows that the first append went to the lower-case file and that neither of the other doors
  // made a log under the default name.
  EXPECT_FALSE(ScratchDir::Exists("FREQHAVEN.LOG"));
}

// A log that cannot be written, or is a FIFO nobody reads: noted once in
// ERRORS.DOR, never an end and never a wait.
TEST(ActivityLogTest, AnUnwritableLogIsNotedOnceAndTheSessionGoesOn) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("fifo.log", 0644), 0);
  struct Case {
    std::string path;
    const char* entry;
  } cases[] = {
      {dir.path() + "/no/such/dir/FREQHAVEN.LOG", "Error > 53 "},
      {dir.path() + "/fifo.log", "Error > 68 "},  // nobody reads it
  };
  for (const Case& c : cases) {
    ::unlink("ERRORS.DOR");
    LogDoor door(c.path);
    door.ctx.stage = kStageFeatures;
    // Never an end: the session goes on from each line.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(LogActivity(door.ctx, "chat"));
    const std::string errors = ScratchDir::Read("ERRORS.DOR");
    // Equality with a single entry shows that the second and third calls left the error log alone.
    // 400 is the stage's number, and the log's path stands where a device name would.
    EXPECT_EQ(errors, std::string(c.entry) + "File >Freqhaven 1.00 Date >03-15-2026 14:03:22\r\nAt line # 400\r\n" +
                          "Error in : " + c.path + "\r\n")
        << c.path;
  }
}

}  // namespace
}  // namespace freqhaven
