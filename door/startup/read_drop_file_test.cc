/*
 * Checks how the configuration's keyword and a command-line path together settle the reader,
 * without opening a drop file. Each case builds a session through the real configuration parser,
 * applies the path, and looks at the reader's kind, the path and the PCBoard version flag.
 */
#include "door/startup/read_drop_file.h"

#include <gtest/gtest.h>

#include "door/startup/configuration.h"

namespace freqhaven {
namespace {

// freqhaven.cfg's keyword, then the drop file of the command line.
DoorSession Configured(const std::string& keyword, const std::string& dropFile) {
  // The keyword is the third line of this text and the drop file's path the fifth. An empty
  // `dropFile` leaves that fifth line in force.
  DoorSession s;
  ParseConfiguration("Ann\nJones\n" + keyword + "\nThe Haven\nC:\\PCB\\PCBOARD.SYS\nCOM1\n0\n", s);
  s.commandDropFile = dropFile;
  TakeCommandLineDropFile(s);
  return s;
}

// The last three cases match no known name, so the keyword's own reader must come back:
// "door32.sys.bak" is compared whole, not by its beginning.
TEST(DropFileKindTest, TheNameTellsTheReaderWithoutRegardToCase) {
  struct Case {
    const char* keyword;
    const char* path;
    const char* kind;
    bool v14;
  } cases[] = {
      {"RBBS", "/tmp/node1/door32.sys", "DOOR32.SYS", false},
      {"PCB14", "/tmp/node1/Door.Sys", "DOOR.SYS", true},  // the flag matters to PCBOARD.SYS alone
      {"PCB12", "/tmp/My Node/c/dorinfo3.def", "DORINFOx.DEF", false},
      {"RBBS", "dorinfo.def", "DORINFOx.DEF", false},
      {"QBBS", "/bbs/CALLINFO.BBS", "CALLINFO.BBS", false},
      {"DOOR32", "/opt/wwiv/temp1/chain.txt", "CHAIN.TXT", false},
      // PCBOARD.SYS keeps its version from the keyword.
      {"PCB14", "/bbs/pcboard.sys", "PCBOARD.SYS", true},
      {"DOOR32", "/bbs/pcboard.sys", "PCBOARD.SYS", false},
      // Any other name: the keyword decides.
      {"DOOR32", "/tmp/node1/drop.file", "DOOR32.SYS", false},
      {"RBBS", "/bbs/MESSAGES", "RBBS", false},
      {"PCB14", "/bbs/door32.sys.bak", "PCBOARD.SYS", true},
  };
  for (const Case& c : cases) {
    const DoorSession s = Configured(c.keyword, c.path);
    // The path must keep its case even though its name is compared in capitals.
    EXPECT_EQ(s.dropFilePath, c.path);
    EXPECT_STREQ(ChooseDropFileReader(s).kind, c.kind) << c.keyword << " " << c.path;
    EXPECT_EQ(s.pcboardV14, c.v14) << c.keyword << " " << c.path;
  }
}

TEST(DropFileKindTest, WithoutOneLineFiveStandsUpperCased) {
  const DoorSession s = Configured("pcb14", "");
  EXPECT_EQ(s.dropFilePath, "C:\\PCB\\PCBOARD.SYS");
  EXPECT_STREQ(ChooseDropFileReader(s).kind, "PCBOARD.SYS");
  // The keyword was given in small letters, yet it must still match "PCB14".
  EXPECT_TRUE(s.pcboardV14);
  EXPECT_STREQ(ChooseDropFileReader(Configured("chain", "")).kind, "CHAIN.TXT");
}

}  // namespace
}  // namespace freqhaven
