/*
 * Checks how the lines of a CHAIN.TXT become session fields, first on ParseChainTxt alone and then
 * through ReadDropFile, which also splits the name and sets local mode. Most cases start from one
 * remote fixture and change or cut a single part of it, so a wrong field points at the line that
 * was touched.
 */
#include "door/startup/chain_txt.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_error.h"
#include "door/startup/read_drop_file.h"
#include "door/testing/fake_platform.h"
#include "door/testing/scratch_dir.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using testing::ScratchDir;

// Goes past the disk: the bytes are handed over as if read from a file called CHAIN.TXT.
void Parse(const std::string& bytes, DoorSession& session) { ParseChainTxt(DropFileBytes{"CHAIN.TXT", bytes}, session); }

TEST(ChainTxtTest, RemoteCallerAsWwivWritesIt) {
  DoorSession s;
  Parse(ScratchDir::Fixture("CHAIN.TXT"), s);
  // The blank at the end is added by the parser, so that even a one-word name can be split.
  EXPECT_EQ(s.callerName, "Robert Smith ");
  EXPECT_EQ(s.connectSpeed, "38400");
  EXPECT_EQ(s.colourMode, 2);
  EXPECT_EQ(s.minutesLeft, 45);  // 2700.00 seconds
  EXPECT_TRUE(s.colourCapable);
  EXPECT_EQ(s.snoopOn, -1);
}

TEST(ChainTxtTest, LocalCallerUnderAnAliasThroughTheCompletion) {
  // The directory must exist before Write, whose relative path lands below dir.path().
  ScratchDir dir;
  ScratchDir::Write("temp1/chain.txt", ScratchDir::Fixture("chain-local.txt"));
  testing::FakeDoor door;
  door.ctx.session.bbsType = BbsType::Chain;
  door.ctx.session.dropFilePath = dir.path() + "/temp1/chain.txt";
  ReadDropFile(door.ctx);
  const DoorSession& s = door.ctx.session;
  EXPECT_EQ(s.dropFileKind, "CHAIN.TXT");
  EXPECT_EQ(s.callerFirstName, "Night");
  EXPECT_EQ(s.callerLastName, "Owl");
  EXPECT_EQ(s.localMode, 1);  // KB
  EXPECT_EQ(s.colourMode, 1);
  EXPECT_EQ(s.minutesLeft, 720);
}

// Each case replaces one line of the remote fixture; fields that do not depend on it must keep the
// fixture's values.
TEST(ChainTxtTest, LinesAsWritersFillThem) {
  const std::string remote = ScratchDir::Fixture("CHAIN.TXT");
  struct Case {
    int line;
    const char* text;
    const char* name;
    const char* speed;
    int colourMode;
    double minutes;
  } cases[] = {
      {3, "", "SCANNERFAN ", "38400", 2, 45},
      {3, "  ", "SCANNERFAN ", "38400", 2, 45},
      {14, "0", "Robert Smith ", "38400", 1, 45},
      {15, "0", "Robert Smith ", "0", 2, 45},   // not remote
      {16, "       0.00", "Robert Smith ", "38400", 2, 0},
      {16, "99999999999.00", "Robert Smith ", "38400", 2, 99999},
      {20, "KB", "Robert Smith ", "KB", 2, 45},
      {20, "0", "Robert Smith ", "0", 2, 45},
      {21, "0", "Robert Smith ", "0", 2, 45},   // com port 0: local
  };
  // The large time shows the upper limit: 99999999999 seconds are over 1.6 billion minutes, and
  // 99999 is kept.
  for (const Case& c : cases) {
    DoorSession s;
    Parse(testing::WithLine(remote, c.line, c.text), s);
    EXPECT_EQ(s.callerName, c.name) << c.line << ": " << c.text;
    EXPECT_EQ(s.connectSpeed, c.speed) << c.line << ": " << c.text;
    EXPECT_EQ(s.colourMode, c.colourMode) << c.line << ": " << c.text;
    EXPECT_EQ(s.minutesLeft, c.minutes) << c.line << ": " << c.text;
  }
}

TEST(ChainTxtTest, MissingAndShortFiles) {
  ScratchDir dir;
  const std::string remote = ScratchDir::Fixture("CHAIN.TXT");
  size_t end21 = 0;
  for (int n = 0; n < 20; ++n) end21 = remote.find('\n', end21) + 1;
  for (const std::string& bytes : {std::string(), remote.substr(0, end21), std::string(20, '\n')}) {
    DoorSession s;
    try {
      Parse(bytes, s);
      // Reached only when Parse returned without the expected error.
      ADD_FAILURE() << bytes.size();
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
    }
  }
  // Twenty-one lines are enough.
  DoorSession s;
  Parse(remote.substr(0, remote.find('\n', end21) + 1), s);
  EXPECT_EQ(s.connectSpeed, "38400");

  testing::FakeDoor door;
  door.ctx.session.bbsType = BbsType::Chain;
  // Nothing was written under this name, so opening the drop file must fail.
  door.ctx.session.dropFilePath = dir.path() + "/CHAIN.TXT";
  try {
    ReadDropFile(door.ctx);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kFileNotFound);
    // The stage must outlast the throw, because RunFrame passes ctx.stage to HandleDoorError from
    // its catch.
    EXPECT_EQ(door.ctx.stage, kStageChain);
  }
}

}  // namespace
}  // namespace freqhaven
