/*
 * These tests pin down how command-line words become session fields, working from the smallest
 * step to the whole. First the join into a tail, then the tail rules alone, then
 * ReadDoorCommandLine, which takes the host's options out before those rules run, and last the
 * in-place edit of the word list. The tables give every row a new DoorSession, so an expected " 1"
 * or 0 is the value an untouched session holds. A separate table at the end covers the
 * capitalising of names.
 */
#include <gtest/gtest.h>

#include "door/startup/command_line.h"
#include "door/startup/startup.h"

namespace freqhaven {
namespace {

TEST(CommandLineTest, TailIsJoinedUpperCasedWithoutLeadingBlanks) {
  EXPECT_EQ(CommandLineTail({}), "");
  EXPECT_EQ(CommandLineTail({"  3", "/c=38400"}), "3 /C=38400");
  // The two empty words still bring their blanks, so the join gives "  x"; the leading blanks go
  // only afterwards.
  EXPECT_EQ(CommandLineTail({"", "", "x"}), "X");
}

TEST(CommandLineTest, NodeAndLockedSpeed) {
  // nodeRecord is one more than the node in every row: node 3 gives 4, and no node gives 2 beside
  // the text " 1". A bare /C and "/C=" both lock 19200, but "/C=ABC" locks nothing. "/C=115200"
  // comes out as its first five digits, 11520, and of two switches the first counts, so 2400 beats
  // 9600.
  struct Case {
    const char* tail;
    int nodeGiven;
    double nodeRecord;
    const char* nodeText;
    double lockedSpeed;
  } cases[] = {
      {"", kFalse, 2, " 1", 0},
      {"0", kFalse, 2, " 1", 0},
      {"1", kTrue, 2, " 1", 0},
      {"3 /C", kTrue, 4, " 3", 19200},
      {"2 /C=38400", kTrue, 3, " 2", 38400},
      {"/C=115200", kFalse, 2, " 1", 11520},
      {"1 /C=", kTrue, 2, " 1", 19200},
      {"/C=ABC", kFalse, 2, " 1", 0},
      {"-5", kFalse, 2, " 1", 0},
      {"X /C=2400 /C=9600", kFalse, 2, " 1", 2400},
  };
  for (const Case& c : cases) {
    DoorSession s;
    ReadCommandLine(s, c.tail);
    EXPECT_EQ(s.nodeGiven, c.nodeGiven) << c.tail;
    EXPECT_EQ(s.nodeRecord, c.nodeRecord) << c.tail;
    EXPECT_EQ(s.nodeText, c.nodeText) << c.tail;
    EXPECT_EQ(s.lockedSpeed, c.lockedSpeed) << c.tail;
  }
}

// What a BBS's door set-up passes, with its placeholders filled in.
TEST(CommandLineTest, HostOptionsLeaveTheRestToTheTailRules) {
  // "--node=0" and "--node=" differ: the zero overrides the leading 4 and puts the session back to
  // no node given, while the empty value leaves the leading 5 in force. "&h1f" is read as
  // hexadecimal, 31. A -D with no word after it is not an option and stays in the tail.
  struct Case {
    std::vector<std::string> args;
    const char* dropFile;
    const char* line;
    const char* nodeText;
    int nodeGiven;
    double lockedSpeed;
  } cases[] = {
      {{"--dropfile=/srv/bbs/node3/door32.sys", "--node=3"}, "/srv/bbs/node3/door32.sys", "", " 3", kTrue, 0},
      // A path's case, its blanks and its /c stay; no speed is locked.
      {{"-D", "/tmp/My Nodes/c/node 1/Door.Sys", "--node=1"}, "/tmp/My Nodes/c/node 1/Door.Sys", "", " 1", kTrue, 0},
      {{"--dropfile=/c=9600/DOOR.SYS"}, "/c=9600/DOOR.SYS", "", " 1", kFalse, 0},
      {{"--line=fd:7", "--node=2", "/C=38400"}, "", "fd:7", " 2", kTrue, 38400},
      {{"--line=tcp:127.0.0.1:5000", "/c"}, "", "tcp:127.0.0.1:5000", " 1", kFalse, 19200},
      // --node counts as a leading node number, and wins over one.
      {{"4", "--node=7"}, "", "", " 7", kTrue, 0},
      {{"4", "--node=0"}, "", "", " 1", kFalse, 0},
      {{"--node=&h1f"}, "", "", " 31", kTrue, 0},
      {{"--node="}, "", "", " 1", kFalse, 0},
      {{"5", "--node="}, "", "", " 5", kTrue, 0},
      // Not one of them: words of the tail as before.
      {{"--nodes=3", "-D"}, "", "", " 1", kFalse, 0},
      {{"--dropfile=a", "--dropfile=b"}, "b", "", " 1", kFalse, 0},
  };
  for (const Case& c : cases) {
    DoorSession s;
    // The words are passed by value, so c.args is still whole for the failure label below.
    ReadDoorCommandLine(s, c.args);
    const std::string what = c.args.front();
    EXPECT_EQ(s.commandDropFile, c.dropFile) << what;
    EXPECT_EQ(s.commandLineForm, c.line) << what;
    EXPECT_EQ(s.nodeText, c.nodeText) << what;
    EXPECT_EQ(s.nodeGiven, c.nodeGiven) << what;
    EXPECT_EQ(s.lockedSpeed, c.lockedSpeed) << what;
  }
  // The door's own choices: auto is no number, and a later --node wins.
  struct Door {
    // "auto" is matched in either case, and after "--node=3" it takes the number back, leaving "
    // 1". "--standalone=1" is not the option, which has no value.
    std::vector<std::string> args;
    bool nodeAuto, standalone;
    const char* caller;
    const char* nodeText;
  } doorCases[] = {
      {{"--node=auto"}, true, false, "", " 1"},
      {{"--node=AUTO", "--standalone", "--caller=Ann Lee"}, true, true, "Ann Lee", " 1"},
      {{"--node=auto", "--node=3"}, false, false, "", " 3"},
      {{"--node=3", "--node=auto"}, true, false, "", " 1"},
      {{"--standalone=1", "--caller="}, false, false, "", " 1"},
  };
  for (const Door& c : doorCases) {
    DoorSession s;
    ReadDoorCommandLine(s, c.args);
    EXPECT_EQ(s.nodeAuto, c.nodeAuto) << c.args.back();
    EXPECT_EQ(s.standalone, c.standalone) << c.args.back();
    EXPECT_EQ(s.commandCaller, c.caller) << c.args.back();
    EXPECT_EQ(s.nodeText, c.nodeText) << c.args.back();
  }
  std::vector<std::string> args = {"2", "-D", "x", "/C", "--line=stdio", "--other"};
  TakeHostOptions(args);
  // Both words of "-D x" must go; if the "x" stayed, it would reach the tail rules as a word of
  // its own.
  EXPECT_EQ(args, (std::vector<std::string>{"2", "/C", "--other"}));
}

TEST(CapitaliseWordsTest, LettersAfterALetterAreSmall) {
  // A character that is no letter starts a new word, so "3RD" gives "3Rd" and the byte 0x82 leaves
  // the A after it large. That literal is split in two because A, B and C are hexadecimal digits
  // and would otherwise be read as part of the \x82 escape.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SMITH", "Smith"},     {"mary ann", "Mary Ann"}, {"JOHN-PAUL", "John-Paul"},
      {"o'neil", "O'Neil"},   {"mcdonald", "Mcdonald"}, {"", ""},
      {"3RD x", "3Rd X"},     {"\x82" "ABC", "\x82" "Abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    CapitaliseWords(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace freqhaven
