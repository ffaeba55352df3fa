#include "door/startup/door_sys.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_error.h"
#include "door/startup/drop_file_io.h"
#include "door/testing/scratch_dir.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using testing::ScratchDir;

void Parse(const std::string& bytes, DoorSession& session) { ParseDoorSys(DropFileBytes{"DOOR.SYS", bytes}, session); }

TEST(DoorSysTest, FiftyTwoLineRemoteCaller) {
  DoorSession s;
  Parse(ScratchDir::Fixture("DOOR.SYS"), s);
  EXPECT_EQ(s.connectSpeed, "38400");
  // The parser adds the blank at the end, so a one-word name still splits into two parts.
  EXPECT_EQ(s.callerName, "JOHN SMITH ");
  EXPECT_EQ(s.minutesLeft, 30);
  EXPECT_EQ(s.colourMode, 2);
  EXPECT_TRUE(s.colourCapable);
  EXPECT_EQ(s.snoopOn, -1);
  EXPECT_EQ(s.nodeText, " 2");
  EXPECT_EQ(s.nodeRecord, 3);
}

TEST(DoorSysTest, ThirtyOneLineFormWithAndWithoutBlankLines) {
  const std::string form31 = ScratchDir::Fixture("door31.sys");
  // The 21 blank lines bring the file to 52 lines, yet the result must be the same, because
  // reading stops after the 31st.
  for (const std::string& bytes : {form31, form31 + std::string(21, '\n')}) {
    DoorSession s;
    Parse(bytes, s);
    EXPECT_EQ(s.connectSpeed, "0");  // COM0: beats the DTE rate on line 2
    EXPECT_EQ(s.callerName, "SYSOP ");
    EXPECT_EQ(s.minutesLeft, 90);  // line 19 is 0: 5400 seconds
    EXPECT_EQ(s.colourMode, 1);
    EXPECT_EQ(s.nodeText, " 4");
  }
}

TEST(DoorSysTest, PortGraphicsAndTimeLines) {
  const std::string form52 = ScratchDir::Fixture("DOOR.SYS");
  struct Case {
    int line;
    const char* text;
    const char* speed;
    double minutes;
    int colourMode;
  } cases[] = {
      {1, "COM0:", "0", 30, 2},
      {1, "com0:  ", "0", 30, 2},
      {1, "COM0:STDIO", "38400", 30, 2},   // a remote caller on the door's stdio
      {1, "COM0:SOCKET7", "38400", 30, 2},
      {1, "COM0", "0", 30, 2},              // without the colon, as WWIV writes it
      {1, "COM1", "38400", 30, 2},
      {19, "0", "38400", 30.5, 2},         // seconds on line 18 instead
      {19, "99999999", "38400", kMaxMinutesLeft, 2},
      {20, "NG", "38400", 30, 1},
      {20, "7E", "38400", 30, 1},
      {20, "gr", "38400", 30, 2},
  };
  for (const Case& c : cases) {
    DoorSession s;
    Parse(testing::WithLine(form52, c.line, c.text, "\r\n"), s);
    EXPECT_EQ(s.connectSpeed, c.speed) << c.line << ": " << c.text;
    EXPECT_EQ(s.minutesLeft, c.minutes) << c.line << ": " << c.text;
    EXPECT_EQ(s.colourMode, c.colourMode) << c.line << ": " << c.text;
  }
}

TEST(DoorSysTest, ShortFileRunsPastItsEnd) {
  const std::string form31 = ScratchDir::Fixture("door31.sys");
  // The last two inputs hold 30 lines, one too few. No field is taken from a line after the 20th,
  // but the parser still reads up to the 31st, so a file cut there is refused although every field
  // has been filled.
  for (const std::string& bytes : {std::string(), form31.substr(0, form31.rfind("1000\n")), std::string(30, '\n')}) {
    DoorSession s;
    try {
      Parse(bytes, s);
      ADD_FAILURE() << "read " << bytes.size() << " bytes";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
    }
  }
}

}  // namespace
}  // namespace freqhaven
