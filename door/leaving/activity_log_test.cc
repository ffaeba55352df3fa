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

// An 8-bit control such as 0x9B (CSI) would move a terminal's cursor: in
// the log every code page 437 byte is its character in UTF-8, and none of
// them lands on a C1 control (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F).
TEST(ActivityLogTest, TheLogIsUtf8WithNoEightBitControl) {
  ScratchDir dir;
  LogDoor door;
  LogRecordAdded(door.ctx, "146.52", "\x9b" "1A\x9b" "2KX");
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  LogRecordAdded(door.ctx, "1", high.substr(0, 100));
  LogRecordAdded(door.ctx, "2", high.substr(100));
  const std::string log = ScratchDir::Read("FREQHAVEN.LOG");
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            "2026-03-15 14:03:22 node 3 John Smith add \"146.52\" \"\u00a21A\u00a22KX\"\n");
  EXPECT_NE(log.find("\"\u00c7\u00fc\u00e9"), std::string::npos) << "128, 129, 130 as their characters";
  for (size_t at = log.find('\xc2'); at != std::string::npos; at = log.find('\xc2', at + 1))
    EXPECT_FALSE(static_cast<unsigned char>(log[at + 1]) < 0xa0) << "a C1 control at " << at;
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
