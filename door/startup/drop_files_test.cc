/*
 * Runs ReadDropFile over fixtures and built files and checks the session after both the parser and
 * the completion have run. DropFileDoor stands in for the configuration, ScratchDir supplies the
 * files, and Failure turns a RunError into a number and a stage that can be compared. Lines and
 * Join let a test change single lines of a fixture. Expected speeds with a leading blank have
 * passed through NumberText; those without one are kept as the file had them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "common/run_error.h"
#include "door/startup/read_drop_file.h"
#include "door/startup/startup.h"
#include "door/testing/scratch_dir.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::FakeDoor;
using testing::ScratchDir;

// A door configured for `keyword` and `path`, as freqhaven.cfg would leave it.
struct DropFileDoor : FakeDoor {
  // Fills the fields that start-up would have set before any drop file is read; a test changes
  // others through s() before it calls ReadDropFile. The names Ann and Jones show whether the
  // completion has replaced SYSOP.
  DropFileDoor(BbsType type, bool v14, const std::string& path, const std::string& port = "COM1") {
    DoorSession& s = ctx.session;
    s.sysopFirstName = "Ann";
    s.sysopLastName = "Jones";
    s.bbsType = type;
    s.pcboardV14 = v14;
    s.dropFilePath = path;
    s.portName = port;
  }
  DoorSession& s() { return ctx.session; }
};

// Splits a fixture so that line n of the file is element n - 1, with CR LF and LF treated alike.
// The text must end in a line feed, since each next start is taken from the position of the last
// one found.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Puts `end` after the last line too, so the file has exactly as many lines as the vector and the
// result can go back through Lines.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// The error `door` ends in, with the stage it was raised at.
std::pair<int, int> Failure(DropFileDoor& door) {
  try {
    // Runs the reader and the completion, so the stage may belong to either.
    ReadDropFile(door.ctx);
  } catch (const RunError& e) {
    // Read after the stack has unwound, so the stage must survive the throw.
    return {e.number(), door.ctx.stage};
  }
  // Stands for a read that went through without an error.
  return {0, 0};
}

TEST(PcboardSysTest, Version14LocalCallerInColour) {
  ScratchDir dir;
  ScratchDir::Write("PCBOARD.SYS", ScratchDir::Fixture("PCBOARD14.SYS"));
  DropFileDoor door(BbsType::PCBoard, true, "PCBOARD.SYS");
  ReadDropFile(door.ctx);
  EXPECT_EQ(door.s().snoopOn, -1);
  EXPECT_EQ(door.s().colourMode, 2);
  // Kept as text from a five-byte field. Its numeric value is below 1, which is what makes
  // localMode 1 further down.
  EXPECT_EQ(door.s().connectSpeed, "Local");
  // The whole 25-byte field with its padding; the split ends the last name at the first two blanks
  // in a row.
  EXPECT_EQ(door.s().callerName, "JOHN SMITH               ");
  EXPECT_EQ(door.s().callerFirstName, "JOHN");
  EXPECT_EQ(door.s().callerLastName, "SMITH");
  EXPECT_EQ(door.s().localMode, 1);
  EXPECT_TRUE(door.s().colourCapable);
  // Reading must leave the file as it was, byte for byte.
  EXPECT_EQ(ScratchDir::Read("PCBOARD.SYS"), ScratchDir::Fixture("PCBOARD14.SYS"));
}

TEST(PcboardSysTest, Version12PlainRemoteCallerFoundWithoutRegardToCase) {
  ScratchDir dir;
  ScratchDir::Write("node1/pcboard.sys", ScratchDir::Fixture("PCBOARD12.SYS"));
  // The file is written in lower case and asked for in upper case, so on a case-sensitive system
  // this needs the lookup that ignores case. The type Unknown leads to the PCBoard reader as well.
  DropFileDoor door(BbsType::Unknown, false, dir.path() + "/NODE1/PCBOARD.SYS");
  ReadDropFile(door.ctx);
  EXPECT_EQ(door.s().snoopOn, 0);
  // Version 12 gives 0 for a caller without colour, where version 14 gives 1.
  EXPECT_EQ(door.s().colourMode, 0);
  EXPECT_EQ(door.s().connectSpeed, "2400");
  EXPECT_EQ(door.s().callerFirstName, "MARY");
  // One blank inside the rest of the name does not end it, so both words are kept.
  EXPECT_EQ(door.s().callerLastName, "ANN LEE");
  EXPECT_EQ(door.s().localMode, 0);
}

TEST(PcboardSysTest, LockedSpeedReplacesARemoteSpeedOnly) {
  ScratchDir dir;
  ScratchDir::Write("PCBOARD.SYS", ScratchDir::Fixture("PCBOARD12.SYS"));
  DropFileDoor remote(BbsType::PCBoard, false, "PCBOARD.SYS");
  remote.s().lockedSpeed = 19200;
  ReadDropFile(remote.ctx);
  // NumberText wrote this one, hence the blank; the file's own "2400" had none.
  EXPECT_EQ(remote.s().connectSpeed, " 19200");
  EXPECT_EQ(remote.s().localMode, 0);

  ScratchDir::Write("PCBOARD.SYS", ScratchDir::Fixture("PCBOARD14.SYS"));
  DropFileDoor local(BbsType::PCBoard, true, "PCBOARD.SYS");
  local.s().lockedSpeed = 19200;
  ReadDropFile(local.ctx);
  // The locked speed must not be applied here: with 19200 in place of "Local" the caller would
  // count as remote.
  EXPECT_EQ(local.s().connectSpeed, "Local");
  EXPECT_EQ(local.s().localMode, 1);
}

TEST(CallinfoBbsTest, SysopTakesTheConfiguredNamesAndIsLocalWithoutCarrier) {
  ScratchDir dir;
  // The parser turns the first spelling into the second, and the completion then compares with
  // SYSOP exactly.
  for (const char* first : {"Sysop", "SYSOP"}) {
    std::vector<std::string> lines = Lines(ScratchDir::Fixture("CALLINFO.BBS"));
    lines[0] = first;
    ScratchDir::Write("CALLINFO.BBS", Join(lines, "\r\n"));
    DropFileDoor door(BbsType::Wildcat, false, "CALLINFO.BBS");
    ReadDropFile(door.ctx);
    // The three blanks come from the parser. The completion replaces the first and last names but
    // leaves callerName alone.
    EXPECT_EQ(door.s().callerName, "SYSOP   ");
    EXPECT_EQ(door.s().callerFirstName, "Ann");
    EXPECT_EQ(door.s().callerLastName, "Jones");
    EXPECT_EQ(door.s().colourMode, 2);
    EXPECT_TRUE(door.s().colourCapable);
    EXPECT_EQ(door.s().snoopOn, -1);
    EXPECT_EQ(door.s().connectSpeed, "2400");
    // The speed is 2400, so local mode comes from the missing carrier alone.
    EXPECT_EQ(door.s().localMode, 1);
  }
}

TEST(CallinfoBbsTest, PlainTextLocalLineAndLfEndings) {
  ScratchDir dir;
  std::vector<std::string> lines = Lines(ScratchDir::Fixture("CALLINFO.BBS"));
  lines[0] = "sysop jr";  // lower case is not the sysop
  lines[26] = "7";
  lines[27] = "LOCAL";
  ScratchDir::Write("CALLINFO.BBS", Join(lines, "\n"));
  DropFileDoor door(BbsType::Wildcat, false, "CALLINFO.BBS");
  // With the carrier up, only the speed "LOCAL", whose value is below 1, can make this call local.
  door.line.carrier = true;
  ReadDropFile(door.ctx);
  EXPECT_EQ(door.s().callerFirstName, "sysop");
  EXPECT_EQ(door.s().callerLastName, "jr");
  EXPECT_EQ(door.s().colourMode, 1);
  EXPECT_FALSE(door.s().colourCapable);
  EXPECT_EQ(door.s().connectSpeed, "LOCAL");
  EXPECT_EQ(door.s().localMode, 1);
}

TEST(DorinfoDefTest, RemoteCallerWithLfLines) {
  ScratchDir dir;
  ScratchDir::Write("DORINFO1.DEF", ScratchDir::Fixture("DORINFO1.DEF"));
  DropFileDoor door(BbsType::QuickBbs, false, "DORINFO1.DEF");
  ReadDropFile(door.ctx);
  EXPECT_EQ(door.s().callerName, "mary ann o'neil");
  EXPECT_EQ(door.s().callerFirstName, "mary");
  EXPECT_EQ(door.s().callerLastName, "ann o'neil");
  EXPECT_EQ(door.s().connectSpeed, " 38400");
  EXPECT_EQ(door.s().snoopOn, -1);
  EXPECT_EQ(door.s().colourMode, 2);  // graphics 1 without a node number
  EXPECT_TRUE(door.s().colourCapable);
  EXPECT_EQ(door.s().localMode, 0);
}

TEST(DorinfoDefTest, GraphicsValueAndPortLine) {
  // With a node given, graphics 1 stays at mode 1 while 2 still gives mode 2; without one, 1 gives
  // mode 2 as well. Port COM0 or an empty port line sets the speed to 0, which makes the caller
  // local. The E in "2400 BAUD,E,7,1" clears the capability but not the mode. The text "x" matches
  // neither graphics value and leaves mode 1.
  struct Case {
    const char* port;
    const char* speed;
    const char* graphics;
    int nodeGiven;
    int colourMode;
    const char* connectSpeed;
    int localMode;
    bool capable;
  } cases[] = {
      {"COM1", "38400 BAUD,N,8,1", "1", kTrue, 1, " 38400", 0, true},
      {"COM1", "2400 BAUD,E,7,1", "2", kTrue, 2, " 2400", 0, false},
      {"COM1", "9600", "0", kFalse, 1, " 9600", 0, true},
      {"COM0", "38400 BAUD,N,8,1", "1", kFalse, 2, " 0", 1, true},
      {"", "38400 BAUD,N,8,1", "x", kFalse, 1, " 0", 1, true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines(ScratchDir::Fixture("DORINFO1.DEF"));
    lines[3] = c.port;
    lines[4] = c.speed;
    lines[9] = c.graphics;
    ScratchDir::Write("DORINFO1.DEF", Join(lines, "\r\n"));
    DropFileDoor door(BbsType::Wildcat, false, "DORINFO1.DEF");  // Wildcat with a DEF path
    door.s().nodeGiven = c.nodeGiven;
    ReadDropFile(door.ctx);
    EXPECT_EQ(door.s().colourMode, c.colourMode) << c.port << c.speed << c.graphics;
    EXPECT_EQ(door.s().connectSpeed, c.connectSpeed) << c.port << c.speed;
    EXPECT_EQ(door.s().localMode, c.localMode) << c.port << c.speed;
    EXPECT_EQ(door.s().colourCapable, c.capable) << c.speed;
  }
}

TEST(RbbsMessageFileTest, ReadsTheRecordAfterTheNode) {
  ScratchDir dir;
  ScratchDir::Write("MESSAGES", ScratchDir::Fixture("MESSAGES"));
  // The path MESSAGES ends in neither BBS nor DEF, so the QuickBbs and Wildcat rows reach the RBBS
  // reader by falling through. Records count from 1: nodeRecord 2 covers bytes 128 to 255, the
  // record of node 1.
  struct Case {
    double nodeRecord;
    BbsType type;
    const char* first;
    const char* speed;
    int colourMode;
    int64_t snoopOn;
    bool capable;
  } cases[] = {
      {2, BbsType::Rbbs, "BOB", "1200", 0, 0, true},
      {3, BbsType::QuickBbs, "ALICE", "9600", 2, -1, false},
      {4, BbsType::Wildcat, "CAROL", "2400", 2, 0, true},
  };
  for (const Case& c : cases) {
    DropFileDoor door(c.type, false, "MESSAGES");
    door.s().nodeRecord = c.nodeRecord;
    ReadDropFile(door.ctx);
    EXPECT_EQ(door.s().callerFirstName, c.first);
    EXPECT_EQ(door.s().connectSpeed, c.speed);
    EXPECT_EQ(door.s().colourMode, c.colourMode);
    EXPECT_EQ(door.s().snoopOn, c.snoopOn);
    EXPECT_EQ(door.s().colourCapable, c.capable);
    // No row is local, since each speed is at least 1 and no caller is SYSOP.
    EXPECT_EQ(door.s().localMode, 0);
  }
}

TEST(DropFilesTest, BrokenFilesFailAtTheirReadersStage) {
  ScratchDir dir;
  // These are one line short of the 31 and 12 lines that the two parsers read.
  std::string callinfo30 = Join(std::vector<std::string>(30, "X Y"), "\n");
  std::string dorinfo11 = Join(std::vector<std::string>(11, "X Y"), "\r\n");
  // A missing or short file fails at its reader's stage. A full record without a blank gets
  // through the parser and fails only in SplitCallerName, at kStageRbbs. The 1000 zero bytes hold
  // no line feed, so they make one line and the second read fails. The MESSAGES rows leave
  // nodeRecord as the session has it: 200 bytes are too few for record 2, 256 are just enough.
  struct Case {
    const char* name;
    BbsType type;
    std::string bytes;
    bool present;
    int number;
    int stage;
  } cases[] = {
      {"PCBOARD.SYS", BbsType::PCBoard, "", false, kFileNotFound, kStagePcboard},
      {"PCBOARD.SYS", BbsType::PCBoard, std::string(127, ' '), true, kInputPastEnd, kStagePcboard},
      {"PCBOARD.SYS", BbsType::PCBoard, "", true, kInputPastEnd, kStagePcboard},
      {"PCBOARD.SYS", BbsType::PCBoard, std::string(128, '\0'), true, kIllegalFunctionCall, kStageRbbs},
      {"PCBOARD.SYS", BbsType::PCBoard, std::string(128, 'A'), true, kIllegalFunctionCall, kStageRbbs},
      {"CALLINFO.BBS", BbsType::Wildcat, "", false, kFileNotFound, kStageCallinfo},
      {"CALLINFO.BBS", BbsType::Wildcat, callinfo30, true, kInputPastEnd, kStageCallinfo},
      {"CALLINFO.BBS", BbsType::Wildcat, std::string(1000, '\0'), true, kInputPastEnd, kStageCallinfo},
      {"DORINFO1.DEF", BbsType::QuickBbs, "", false, kFileNotFound, kStageDorinfo},
      {"DORINFO1.DEF", BbsType::QuickBbs, dorinfo11, true, kInputPastEnd, kStageDorinfo},
      {"MESSAGES", BbsType::Rbbs, "", false, kFileNotFound, kStageRbbs},
      {"MESSAGES", BbsType::Rbbs, std::string(200, ' '), true, kInputPastEnd, kStageRbbs},
      {"MESSAGES", BbsType::Rbbs, std::string(256, 'N'), true, kIllegalFunctionCall, kStageRbbs},
      {"DOOR32.SYS", BbsType::Door32, "", false, kFileNotFound, kStageDoor32},
      {"DOOR32.SYS", BbsType::Door32, std::string(10, '\n'), true, kInputPastEnd, kStageDoor32},
      {"DOOR.SYS", BbsType::DoorSys, "", false, kFileNotFound, kStageDoorSys},
      {"DOOR.SYS", BbsType::DoorSys, Join(std::vector<std::string>(30, "X Y"), "\r\n"), true, kInputPastEnd,
       kStageDoorSys},
  };
  for (const Case& c : cases) {
    // The rows share one directory, so a file from an earlier row has to go before a row that
    // expects none.
    std::filesystem::remove(c.name);
    if (c.present) ScratchDir::Write(c.name, c.bytes);
    DropFileDoor door(c.type, false, c.name);
    EXPECT_EQ(Failure(door), std::make_pair(c.number, c.stage)) << c.name << " " << c.bytes.size();
    // No reader ever creates or changes a drop file.
    EXPECT_EQ(ScratchDir::Exists(c.name), c.present);
    if (c.present) {
      EXPECT_EQ(ScratchDir::Read(c.name), c.bytes);
    }
  }
}

// `v` as the four bytes of a Microsoft Binary Format single.
std::string Mbf(double v) {
  // Zero has no leading 1 to imply, so it needs its own form: the reader takes an exponent byte of
  // 0 as zero.
  if (v == 0) return std::string(4, '\0');
  int e;
  const double m = std::frexp(v, &e);  // v = m * 2^e, 0.5 <= m < 1
  // Doubling m brings it to the range from 1 to 2, and taking 1 away drops the implied bit. For
  // 3600, m is 0.87890625 and e is 12, which gives mantissa 0x610000 and exponent byte 140: bytes
  // 00 00 61 8C. `v` must not be negative, as the sign bit is left clear.
  const auto mantissa = static_cast<uint32_t>((m * 2 - 1) * 8388608.0);
  return {static_cast<char>(mantissa & 0xff), static_cast<char>((mantissa >> 8) & 0xff),
          static_cast<char>((mantissa >> 16) & 0x7f), static_cast<char>(e + 128)};
}

// Works on its own copy, so a fixture can serve several rows. The length stays the same as long as
// the bytes fit inside the record, which keeps the later fields at their offsets.
std::string WithBytes(std::string record, size_t offset, const std::string& bytes) {
  return record.replace(offset, bytes.size(), bytes);
}

TEST(DropFilesTest, EachReaderKeepsTheMinutesLeft) {
  const std::string pcb12 = ScratchDir::Fixture("PCBOARD12.SYS");
  // Logged on at 10:00, 60 minutes allowed, in the door at 10:10.
  const std::string times = Mbf(36000) + Mbf(3600) + Mbf(36600);
  // Logged on at 23:50, in the door at 00:05.
  const std::string acrossMidnight = Mbf(85800) + Mbf(3600) + Mbf(300);
  std::string callinfo = ScratchDir::Fixture("CALLINFO.BBS");
  std::vector<std::string> lines = Lines(callinfo);
  lines[4] = "120";
  // At offset 109, D0 07 reads as 2000 and FF FF as -1, which is kept negative. With `times`,
  // 36600 - 36000 = 600 seconds are used, so (3600 - 600) / 60 = 50. Across midnight, 300 - 85800
  // + 86400 = 900 are used, which leaves 45.
  struct {
    const char* name;
    BbsType type;
    bool v14;
    std::string bytes;
    double minutes;
  } cases[] = {
      {"PCBOARD.SYS", BbsType::PCBoard, true, ScratchDir::Fixture("PCBOARD14.SYS"), 55},
      {"PCBOARD.SYS", BbsType::PCBoard, true, WithBytes(ScratchDir::Fixture("PCBOARD14.SYS"), 109, "\xd0\x07"), 2000},
      {"PCBOARD.SYS", BbsType::PCBoard, true, WithBytes(ScratchDir::Fixture("PCBOARD14.SYS"), 109, "\xff\xff"), -1},
      {"PCBOARD.SYS", BbsType::PCBoard, false, pcb12, 0},  // blank time fields
      {"PCBOARD.SYS", BbsType::PCBoard, false, WithBytes(pcb12, 72, times), 50},
      {"PCBOARD.SYS", BbsType::PCBoard, false, WithBytes(pcb12, 72, acrossMidnight), 45},
      {"CALLINFO.BBS", BbsType::Wildcat, false, Join(lines, "\r\n"), 120},
      {"DORINFO1.DEF", BbsType::QuickBbs, false, ScratchDir::Fixture("DORINFO1.DEF"), 45},
      {"MESSAGES", BbsType::Rbbs, false, ScratchDir::Fixture("MESSAGES"), 0},  // not read
  };
  for (const auto& c : cases) {
    // A new directory for each row keeps the files of earlier rows out of the lookup.
    ScratchDir dir;
    ScratchDir::Write(c.name, c.bytes);
    DropFileDoor door(c.type, c.v14, c.name);
    ReadDropFile(door.ctx);
    EXPECT_DOUBLE_EQ(door.s().minutesLeft, c.minutes) << c.name << " " << c.v14;
  }
}

TEST(Door32SysTest, LowerCaseFileOfASocketCallerThroughTheCompletion) {
  ScratchDir dir;
  ScratchDir::Write("node2/door32.sys", ScratchDir::Fixture("door32.sys"));
  // Both the directory and the file name differ in case from what was written.
  DropFileDoor door(BbsType::Door32, false, dir.path() + "/NODE2/DOOR32.SYS");
  ReadDropFile(door.ctx);
  EXPECT_EQ(door.s().callerFirstName, "mary");
  EXPECT_EQ(door.s().callerLastName, "ann lee");
  EXPECT_EQ(door.s().localMode, 0);
  EXPECT_EQ(door.s().colourMode, 2);
  EXPECT_EQ(door.s().minutesLeft, 45);
  // No node was given beforehand, so the one in the file is taken.
  EXPECT_EQ(door.s().nodeText, " 3");
  EXPECT_EQ(door.s().door32CommType, 2);
  EXPECT_EQ(door.s().door32Handle, 5);
}

TEST(Door32SysTest, SpeedSysopAndOneWordNames) {
  // A speed of 0 or an empty one makes the caller local even with the carrier up. "Scanner" has no
  // blank in the file, yet must get past SplitCallerName, which throws without one, and end with
  // an empty last name. For SYSOP at the same speed, the carrier decides.
  struct Case {
    const char* speed;
    const char* name;
    bool carrier;
    const char* first;
    const char* last;
    int localMode;
  } cases[] = {
      {"0", "mary ann lee", true, "mary", "ann lee", 1},
      {"", "mary ann lee", true, "mary", "ann lee", 1},
      {"38400", "Scanner", true, "Scanner", "", 0},  // a handle for a name
      {"38400", "SYSOP", false, "Ann", "Jones", 1},
      {"38400", "SYSOP", true, "Ann", "Jones", 0},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines(ScratchDir::Fixture("door32.sys"));
    lines[2] = c.speed;
    lines[5] = c.name;
    ScratchDir::Write("DOOR32.SYS", Join(lines, "\n"));
    DropFileDoor door(BbsType::Door32, false, "DOOR32.SYS");
    door.line.carrier = c.carrier;
    ReadDropFile(door.ctx);
    EXPECT_EQ(door.s().callerFirstName, c.first) << c.name;
    EXPECT_EQ(door.s().callerLastName, c.last) << c.name;
    EXPECT_EQ(door.s().localMode, c.localMode) << c.speed << " " << c.name;
  }
}

TEST(DoorSysTest, LocalSysopOnThirtyOneLinesAndARemoteCallerOnFiftyTwo) {
  ScratchDir dir;
  ScratchDir::Write("door.sys", ScratchDir::Fixture("door31.sys"));
  DropFileDoor local(BbsType::DoorSys, false, "DOOR.SYS");
  local.line.carrier = true;  // COM0: is local whatever the line says
  ReadDropFile(local.ctx);
  EXPECT_EQ(local.s().callerFirstName, "Ann");
  EXPECT_EQ(local.s().callerLastName, "Jones");
  EXPECT_EQ(local.s().localMode, 1);
  EXPECT_EQ(local.s().minutesLeft, 90);
  // Taken from the file, unlike the second door's node, which is given beforehand.
  EXPECT_EQ(local.s().nodeText, " 4");

  // Replaces the first file under the same name, so the second door reads the longer form.
  ScratchDir::Write("door.sys", ScratchDir::Fixture("DOOR.SYS"));
  DropFileDoor remote(BbsType::DoorSys, false, "DOOR.SYS");
  remote.s().nodeGiven = kTrue;
  // A node that was given must win over the file's, so this text has to come through unchanged.
  remote.s().nodeText = " 7";
  remote.s().lockedSpeed = 115200;
  ReadDropFile(remote.ctx);
  EXPECT_EQ(remote.s().callerFirstName, "JOHN");
  EXPECT_EQ(remote.s().callerLastName, "SMITH");
  // The locked speed takes over because the file's own speed is not 0.
  EXPECT_EQ(remote.s().connectSpeed, " 115200");
  EXPECT_EQ(remote.s().localMode, 0);
  EXPECT_EQ(remote.s().nodeText, " 7");
  EXPECT_EQ(remote.s().colourMode, 2);
}

TEST(DropFilesTest, HugeLinesAndRecordNumbersAreRead) {
  ScratchDir dir;
  std::vector<std::string> lines = Lines(ScratchDir::Fixture("DORINFO1.DEF"));
  lines[8] = std::string(1 << 20, 'C');
  ScratchDir::Write("DORINFO1.DEF", Join(lines, "\n"));
  DropFileDoor door(BbsType::QuickBbs, false, "DORINFO1.DEF");
  ReadDropFile(door.ctx);
  EXPECT_EQ(door.s().callerFirstName, "mary");

  ScratchDir::Write("MESSAGES", ScratchDir::Fixture("MESSAGES"));
  // 5 lies just past the fixture's records, 1e30 is beyond any 64-bit offset, and the product
  // overflows to infinity. DropRecord has to turn the last two down before it converts the number
  // to an integer.
  for (double record : {1e30, 5.0, 1e300 * 1e300}) {
    DropFileDoor far(BbsType::Rbbs, false, "MESSAGES");
    far.s().nodeRecord = record;
    EXPECT_EQ(Failure(far), std::make_pair(int(kInputPastEnd), int(kStageRbbs)));
  }
}

TEST(DropFilesTest, WorkstationPortIsLocalAndShownOnTheLocalScreenOnly) {
  ScratchDir dir;
  ScratchDir::Write("PCBOARD.SYS", ScratchDir::Fixture("PCBOARD12.SYS"));
  DropFileDoor door(BbsType::PCBoard, false, "PCBOARD.SYS", "COM0");
  // As the session frame runs them: the reader, then the workstation port.
  ReadDropFile(door.ctx);
  // Has to follow ReadDropFile, whose completion sets localMode afresh.
  AnnounceWorkstationMode(door.ctx);
  // The same fixture gives localMode 0 in the version-12 test above, so the 1 comes from the COM0
  // port.
  EXPECT_EQ(door.s().localMode, 1);
  bool shown = false;
  // Rows count from 1; the notice may stand on any of the 25.
  for (int row = 1; row <= 25; ++row) {
    shown |= door.console.screen().RowText(row).find("LOCAL WORKSTATION MODE") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  // Nothing may go out to the caller's line.
  EXPECT_EQ(door.line.All(), "");
}

}  // namespace
}  // namespace freqhaven
