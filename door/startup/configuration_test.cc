/*
 * These tests feed configuration text to ParseConfiguration and check the session it fills, then
 * run ReadConfiguration against a real file. Items are taken strictly in order, so most cases turn
 * on where one item ends and the next begins: at a comma, a line end or a closing quote. Too
 * little input must end in a RunError, and the random inputs check that no other exception gets
 * out. The last two tests cover the file search and the stage left behind by a failure.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/run_error.h"
#include "door/startup/configuration.h"
#include "door/testing/scratch_dir.h"
#include "door/testing/fake_platform.h"

namespace freqhaven {
namespace {

using testing::ScratchDir;

DoorSession Parse(const std::string& bytes) {
  DoorSession s;
  ParseConfiguration(bytes, s);
  return s;
}

TEST(ConfigurationTest, OneItemPerLineWithCrLfOrLf) {
  for (const char* end : {"\r\n", "\n"}) {
    std::string e = end;
    // The seventh item shows that flow control is cut, not rounded: 2.9 becomes 2.
    DoorSession s = Parse("Ann" + e + "Jones" + e + "pcb14" + e + "The Haven" + e +
                          "/home/bbs/node1/pcboard.sys" + e + "com1" + e + "2.9" + e);
    EXPECT_EQ(s.sysopFirstName, "Ann");
    EXPECT_EQ(s.sysopLastName, "Jones");
    EXPECT_EQ(s.bbsTypeKeyword, "PCB14");
    EXPECT_EQ(s.bbsType, BbsType::PCBoard);
    EXPECT_TRUE(s.pcboardV14);
    EXPECT_EQ(s.bbsName, "The Haven");
    EXPECT_EQ(s.dropFilePath, "/HOME/BBS/NODE1/PCBOARD.SYS");
    EXPECT_EQ(s.portName, "com1");  // kept as read
    EXPECT_EQ(s.flowControl, 2);
    // Nothing is left after the seventh line, so Line() returns false and the number is set to an
    // empty string.
    EXPECT_EQ(s.bbsPhone, "");
  }
}

TEST(ConfigurationTest, ItemRules) {
  // Leading blanks skipped, a quoted item keeps its comma, an empty line is
  // an empty item, the last item needs no line end.
  DoorSession s = Parse("   Ann\n\n\"wildcat\"\n\"Haven, East\"\nC:\\CALLINFO.BBS\nCOM0\n3");
  EXPECT_EQ(s.sysopFirstName, "Ann");
  // The reader meets the line end at once, returns an empty item and steps over it, so the later
  // items keep their places.
  EXPECT_EQ(s.sysopLastName, "");
  EXPECT_EQ(s.bbsType, BbsType::Wildcat);
  EXPECT_EQ(s.bbsName, "Haven, East");
  EXPECT_EQ(s.dropFilePath, "C:\\CALLINFO.BBS");
  EXPECT_EQ(s.portName, "COM0");
  EXPECT_EQ(s.flowControl, 3);
}

TEST(ConfigurationTest, UnquotedCommaShiftsTheLaterItems) {
  // The comma makes "East" an item of its own, and COM2 becomes the seventh. The "1" meant as flow
  // control is then left over as the eighth line, the telephone number.
  DoorSession s = Parse("Ann\nJones\nRBBS\nHaven, East\nMSGS\nCOM2\n1\n");
  EXPECT_EQ(s.bbsName, "Haven");
  EXPECT_EQ(s.dropFilePath, "EAST");
  EXPECT_EQ(s.portName, "MSGS");
  EXPECT_EQ(s.flowControl, 0);  // "COM2" has no number
}

TEST(ConfigurationTest, FlowControlAndBbsTypes) {
  // Flow control outside 0 to 3 falls back to 0, as with 4, -1 and 1E400. The range is checked
  // before the cast, because casting a double that does not fit an int is undefined. Keywords must
  // match whole after upper-casing, so "PCBoard" and "DOOR.SYS" are both unknown.
  struct Case {
    const char* keyword;
    const char* flow;
    BbsType type;
    bool v14;
    int flowControl;
  } cases[] = {
      {"PCB12", "2", BbsType::PCBoard, false, 2},  {"PCBoard", "4", BbsType::Unknown, false, 0},
      {"qbbs", "-1", BbsType::QuickBbs, false, 0}, {"RBBS", "0", BbsType::Rbbs, false, 0},
      {"WILDCAT", "1E400", BbsType::Wildcat, false, 0}, {"", "1.5", BbsType::Unknown, false, 1},
      {"door32", "3", BbsType::Door32, false, 3},    {"DOORSYS", "0", BbsType::DoorSys, false, 0},
      {"DOOR.SYS", "0", BbsType::Unknown, false, 0},
  };
  for (const Case& c : cases) {
    DoorSession s = Parse(std::string("A\nB\n") + c.keyword + "\nN\nD\nCOM1\n" + c.flow + "\n");
    EXPECT_EQ(s.bbsType, c.type) << c.keyword;
    EXPECT_EQ(s.pcboardV14, c.v14) << c.keyword;
    EXPECT_EQ(s.flowControl, c.flowControl) << c.flow;
  }
}

TEST(ConfigurationTest, EighthLineIsTheTelephoneNumber) {
  // This line is read whole, not as an item, so its comma stays; "more" on the ninth line is never
  // read.
  EXPECT_EQ(Parse("A\nB\nPCB14\nN\nD\nCOM1\n0\n+1 555 0100, ext 2\nmore\n").bbsPhone, "+1 555 0100, ext 2");
  EXPECT_EQ(Parse("A\r\nB\r\nPCB14\r\nN\r\nD\r\nCOM1\r\n0\r\n555-0100\r\n").bbsPhone, "555-0100");
  // After a seventh item that ends at a comma, the rest of its line is not
  // the eighth line.
  EXPECT_EQ(Parse("A\nB\nPCB14\nN\nD\nCOM1\n0,x\n555-0100\n").bbsPhone, "555-0100");
}

TEST(ConfigurationTest, FewerThanSevenItemsIsInputPastEnd) {
  // A blank line counts as an item, but blanks running to the end of the file do not: Item() skips
  // them and finds nothing to read. The two six-item inputs fail on the seventh, with or without a
  // last line end.
  for (const char* bytes : {"", "A\nB\nPCB14\nN\nD\nCOM1\n", "A\nB\nPCB14\nN\nD\nCOM1", "   "}) {
    try {
      Parse(bytes);
      ADD_FAILURE() << bytes;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
    }
  }
}

TEST(ConfigurationTest, ArbitraryBytesNeverCrash) {
  std::mt19937 random(7);
  // The 200 quotes make one empty item: the second quote closes it and the rest are dropped, so
  // the next item runs past the end. The 300 commas give enough empty items to parse.
  std::vector<std::string> inputs = {std::string(4096, '\0'), std::string(1 << 20, 'x'),
                                     std::string(200, '"'), std::string(300, ',')};
  for (int i = 0; i < 300; ++i) {
    std::string bytes(random() % 200, '\0');
    // The literal holds eight characters; index 8 is its closing NUL, so zero bytes are drawn too.
    // The fixed seed repeats the same inputs on each run.
    for (char& c : bytes) c = "A,\"\r\n \x1a\xff"[random() % 9];
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    try {
      Parse(bytes);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
    }
  }
}

TEST(ConfigurationTest, FileIsFoundWithoutRegardToCase) {
  ScratchDir dir;
  testing::FakeDoor door;
  ScratchDir::Write("FREQHAVEN.CFG", "A\nB\nQBBS\nN\nDORINFO1.DEF\nCOM0\n0\n");
  ReadConfiguration(door.ctx);
  EXPECT_EQ(door.ctx.session.bbsType, BbsType::QuickBbs);
  EXPECT_EQ(door.ctx.session.dropFilePath, "DORINFO1.DEF");
  // Reading must leave the sysop's file as it was, byte for byte.
  EXPECT_EQ(ScratchDir::Read("FREQHAVEN.CFG"), "A\nB\nQBBS\nN\nDORINFO1.DEF\nCOM0\n0\n");
}

TEST(ConfigurationTest, MissingFileIsFileNotFoundAtTheConfigurationStage) {
  ScratchDir dir;
  testing::FakeDoor door;
  try {
    ReadConfiguration(door.ctx);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kFileNotFound);
    // The StageScope is already gone when this handler runs, so the stage has to outlast it when
    // an error passes through; otherwise the report would name the wrong stage.
    EXPECT_EQ(door.ctx.stage, kStageConfig);
  }
}

}  // namespace
}  // namespace freqhaven
