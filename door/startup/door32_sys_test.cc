#include "door/startup/door32_sys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_error.h"
#include "door/startup/drop_file_io.h"
#include "door/testing/scratch_dir.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using testing::ScratchDir;

// The session comes in by reference so that a test can set nodeGiven before the file is read.
void Parse(const std::string& bytes, DoorSession& session) { ParseDoor32Sys(DropFileBytes{"DOOR32.SYS", bytes}, session); }

TEST(Door32SysTest, SocketCallerAsAUnixBbsWritesIt) {
  DoorSession s;
  Parse(ScratchDir::Fixture("door32.sys"), s);
  EXPECT_EQ(s.door32CommType, 2);
  EXPECT_EQ(s.door32Handle, 5);
  EXPECT_EQ(s.connectSpeed, "38400");
  // The blank at the end is added by the parser, and the name keeps the case it has in the file.
  EXPECT_EQ(s.callerName, "mary ann lee ");
  EXPECT_EQ(s.minutesLeft, 45);
  EXPECT_EQ(s.colourMode, 2);
  EXPECT_TRUE(s.colourCapable);
  EXPECT_EQ(s.snoopOn, -1);
  EXPECT_EQ(s.nodeText, " 3");
  EXPECT_EQ(s.nodeRecord, 4);
}

TEST(Door32SysTest, LinesAsTheWritersFillThem) {
  const std::string lf = ScratchDir::Fixture("door32.sys");
  // A handle above 65535 or below -1 becomes -1, the same value as a handle that is not shared.
  // Minutes are held between 0 and kMaxMinutesLeft, so -5 and a blank line give 0 and 1e300 gives
  // the cap.
  struct Case {
    int line;
    const char* text;
    int commType, handle;
    double minutes;
    int colourMode;
  } cases[] = {
      {1, "0", 0, 5, 45, 2},          // local, or the door's stdio on a Unix BBS
      {2, "-1", 2, -1, 45, 2},        // a writer that cannot share its socket
      {2, "99999999999", 2, -1, 45, 2},
      {9, "546", 2, 5, 546, 2},       // a placeholder, kept as written
      {9, "32719", 2, 5, 32719, 2},   // "unlimited"
      {9, "1e300", 2, 5, kMaxMinutesLeft, 2},
      {9, "-5", 2, 5, 0, 2},
      {9, "", 2, 5, 0, 2},
      {10, "0", 2, 5, 45, 1},         // ASCII
      {10, "4", 2, 5, 45, 2},         // any emulation from ANSI up
  };
  for (const Case& c : cases) {
    DoorSession s;
    Parse(testing::WithLine(lf, c.line, c.text), s);
    EXPECT_EQ(s.door32CommType, c.commType) << c.line << ": " << c.text;
    EXPECT_EQ(s.door32Handle, c.handle) << c.line << ": " << c.text;
    EXPECT_EQ(s.minutesLeft, c.minutes) << c.line << ": " << c.text;
    EXPECT_EQ(s.colourMode, c.colourMode) << c.line << ": " << c.text;
  }
}

TEST(Door32SysTest, CrLfLinesReadTheSame) {
  std::string crlf;
  // Name and speed are stored as text, so a CR left on the line would show in them, while a number
  // might hide it.
  for (char c : ScratchDir::Fixture("door32.sys")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  DoorSession s;
  Parse(crlf, s);
  EXPECT_EQ(s.callerName, "mary ann lee ");
  EXPECT_EQ(s.connectSpeed, "38400");
  EXPECT_EQ(s.nodeText, " 3");
}

TEST(Door32SysTest, TheCommandLinesNodeWins) {
  const std::string lf = ScratchDir::Fixture("door32.sys");
  // Only the flag is set in the first row, so " 1" is the session's starting text and proves that
  // the file's 3 was ignored. 0 and 70000 are refused and leave the same text; 12.7 is cut to 12.
  struct Case {
    int nodeGiven;
    const char* node;
    const char* nodeText;
  } cases[] = {
      {kTrue, "3", " 1"},  // the command line's node stays
      {kFalse, "0", " 1"},
      {kFalse, "70000", " 1"},
      {kFalse, "12.7", " 12"},
  };
  for (const Case& c : cases) {
    DoorSession s;
    s.nodeGiven = c.nodeGiven;
    Parse(testing::WithLine(lf, 11, c.node), s);
    EXPECT_EQ(s.nodeText, c.nodeText) << c.node;
  }
}

TEST(Door32SysTest, ShortFileRunsPastItsEnd) {
  const std::string lf = ScratchDir::Fixture("door32.sys");
  // The second input loses its last line and keeps ten; the third is ten blank lines, which count
  // as lines. Both fail on the eleventh read.
  for (const std::string& bytes : {std::string(), lf.substr(0, lf.rfind("3\n")), std::string(10, '\n')}) {
    DoorSession s;
    try {
      // Fields are stored line by line, so after the throw the session may already hold values
      // from the lines before the end.
      Parse(bytes, s);
      ADD_FAILURE() << "read " << bytes.size() << " bytes";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
    }
  }
  // The last line needs no line end.
  DoorSession s;
  Parse(lf.substr(0, lf.size() - 1), s);
  EXPECT_EQ(s.nodeText, " 3");
}

// Line 4 names the package; a setting other than auto overrules it.
TEST(Door32SysTest, TheSocketIsRawForAPackageThatKeepsTheTelnet) {
  using platform::Door32Socket;
  // In auto, leading blanks are skipped and the next ten characters, upper-cased, must be
  // SYNCHRONET, so whatever follows the name is ignored and "Synchro" is too short. With kTelnet
  // or kRaw the function returns before it looks at the name.
  struct Case {
    Door32Socket setting;
    const char* software;
    bool raw;
  } cases[] = {
      {Door32Socket::kAuto, "Synchronet BBS for Linux  Version 3.20", true},
      {Door32Socket::kAuto, "SYNCHRONET 3.19b", true},
      {Door32Socket::kAuto, "  synchronet", true},
      {Door32Socket::kAuto, "ShackWare BBS 3.10", false},
      {Door32Socket::kAuto, "Mystic BBS 1.12", false},
      {Door32Socket::kAuto, "Synchro", false},
      {Door32Socket::kAuto, "", false},
      {Door32Socket::kTelnet, "Synchronet BBS for Linux  Version 3.20", false},
      {Door32Socket::kRaw, "ShackWare BBS 3.10", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Door32SocketIsRaw(c.setting, c.software), c.raw) << c.software;
  DoorSession s;
  Parse(ScratchDir::Fixture("door32.sys"), s);
  EXPECT_EQ(s.door32Software, "ShackWare BBS 3.10");
}

}  // namespace
}  // namespace freqhaven
