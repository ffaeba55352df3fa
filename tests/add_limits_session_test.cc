// What one caller may put into the database, through the real door: a
// standalone caller's adds, fields and the file's ceiling are bounded, an
// add no reader could see is refused, and the activity log stays UTF-8
// text with each field cut short.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "door/features/add_frequency.h"
#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

// Writes `keys` at once to the prompt the door shows now (the line input
// drops what came before its prompt), then waits for `needle`.
::testing::AssertionResult AtPrompt(PtyProgram& door, const std::string& keys, const std::string& needle) {
  const size_t from = door.output().size();
  door.Write(keys);
  return door.ReadUntil(needle, 5000, from);
}

// One add as a caller types it, up to what the door shows after it.
::testing::AssertionResult TypeAdd(PtyProgram& door, const std::string& frequency, const std::string& description,
                                   const std::string& after = "Enter Choice:  ") {
  if (auto asked = Answer(door, "2\r", "  Frequency: "); !asked) return asked;
  if (auto next = AtPrompt(door, frequency + "\r", "Description: "); !next) return next;
  return AtPrompt(door, description + "\r", after);
}

// A refused add: the door's one line, the pause, and the menu again.
::testing::AssertionResult Refused(PtyProgram& door, const std::string& why) {
  if (auto paused = door.ReadUntil(kPressReturn, 5000, door.output().rfind(why)); !paused) return paused;
  return Answer(door, "\r", "Enter Choice:  ");
}

// Whether Python reads the file as strict UTF-8, as a UTF-8 console would.
bool IsUtf8Text(const std::string& path) {
  const pid_t python = Spawn({.argv = {"python3", "-c", "import sys; open(sys.argv[1], encoding='utf-8').read()", path},
                              .err = kInherit});
  const int status = WaitGuarded(python);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 127) << "python3 cannot be run";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PtyOptions StandaloneDoor(const NodeDirectory& node, const std::string& caller) {
  return DoorOptions(node, {.line = DoorStart::Line::kStdio,
                            .args = {"--standalone", "--caller=" + caller},
                            .env = {{"FREQHAVEN_CALLER_CHARSET", "cp437"}}});
}

// A standalone caller with the defaults: a typed field holds 255
// characters, the 51st add is refused with the door's line, and the file
// holds the 50 records whole. Code page 437's 0x9B (a cent sign) in the
// name and a description reaches the log as UTF-8, the description cut at
// 200 characters.
TEST(AddLimitsSessionTest, AStandaloneCallerIsRefusedAtThe51stAddWithTheFileWhole) {
  const std::string before = RecordLine("146.5200", "CALLING");
  NodeDirectory node(before, {.remoteCaller = false});
  PtyProgram door(StandaloneDoor(node, "ANN \x9bLEE"));
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000));
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  "));

  const std::string typed = "PAY \x9b" + std::string(400, 'X');
  ASSERT_TRUE(TypeAdd(door, "146.52", typed));
  std::string expected = before + RecordLine("146.52", typed.substr(0, 255));
  for (int i = 2; i <= 50; ++i) {
    ASSERT_TRUE(TypeAdd(door, std::to_string(100 + i) + ".5", "ADD " + std::to_string(i)));
    expected += RecordLine(std::to_string(100 + i) + ".5", "ADD " + std::to_string(i));
  }
  ASSERT_TRUE(Answer(door, "2\r", kAddsUsedUp));
  ASSERT_TRUE(Refused(door, kAddsUsedUp));
  EXPECT_EQ(door.output().find("  Frequency: ", door.output().rfind(kAddsUsedUp)), std::string::npos)
      << "asked for a frequency it would not take";
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  door.Write("\r");
  EXPECT_EQ(door.WaitExit(5000).code, 0);
  EXPECT_EQ(node.Database(), expected);

  const std::string logPath = node.File("FREQHAVEN.LOG");
  const std::string log = ReadFile(logPath);
  EXPECT_TRUE(IsUtf8Text(logPath)) << log;
  EXPECT_EQ(log.find('\x9b'), std::string::npos) << "a raw 8-bit control in the log";
  const std::string name = "Ann \xc2\xa2Lee";
  EXPECT_NE(log.find(" node 1 " + name + " add \"146.52\" \"PAY \xc2\xa2" + std::string(195, 'X') + "...(+55)\"\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" node 1 " + name + " add-refused 50 adds in this call (FREQHAVEN_MAX_ADDS)\n"), std::string::npos)
      << log;
}

// The default ceiling of a standalone door, 1024 MB, on a sparse file just
// below it: an add that would pass it is refused and leaves the file as it
// was; a shorter one that still fits is taken.
TEST(AddLimitsSessionTest, AnAddThatWouldPassTheCeilingIsRefused) {
  constexpr off_t kCeiling = off_t{1} << 30;
  NodeDirectory node("", {.remoteCaller = false});
  const std::string last = RecordLine("146.52", "CALLING");
  {
    const int fd = ::open(node.File("FREQHAVEN.DAT").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const off_t start = kCeiling - 40 - static_cast<off_t>(last.size());
    ASSERT_EQ(::pwrite(fd, last.data(), last.size(), start), static_cast<ssize_t>(last.size()));
    ::close(fd);
  }
  PtyProgram door(StandaloneDoor(node, "ANN LEE"));
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 20000));
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  "));
  // 12 bytes of the 40 left, then 37 of 28, then 11 of 28.
  ASSERT_TRUE(TypeAdd(door, "1.5", "AB"));
  ASSERT_TRUE(TypeAdd(door, "2.5", std::string(27, 'C'), kDatabaseFull));
  ASSERT_TRUE(Refused(door, kDatabaseFull));
  ASSERT_TRUE(TypeAdd(door, "3.5", "D"));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  door.Write("\r");
  EXPECT_EQ(door.WaitExit(5000).code, 0);

  const std::string tail = last + RecordLine("1.5", "AB") + RecordLine("3.5", "D");
  struct stat st;
  ASSERT_EQ(::stat(node.File("FREQHAVEN.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kCeiling - 40 + 12 + 11);
  std::string end(tail.size(), '\0');
  const int fd = ::open(node.File("FREQHAVEN.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(::pread(fd, end.data(), end.size(), st.st_size - static_cast<off_t>(end.size())),
            static_cast<ssize_t>(end.size()));
  ::close(fd);
  EXPECT_EQ(end, tail);
  EXPECT_NE(ReadFile(node.File("FREQHAVEN.LOG"))
                .find(" add-refused \"2.5\" \"" + std::string(27, 'C') +
                      "\" FREQHAVEN.DAT would pass 1024 MB (FREQHAVEN_MAX_DATABASE_MB)\n"),
            std::string::npos);
}

// A hand-edited database with an end-of-file mark and more after it: the
// record would go where no reader looks, and the next listing would end in
// error 62. The add is refused with the file unchanged, the sysop finds it
// in ERRORS.DOR, and the session lists and leaves as usual.
TEST(AddLimitsSessionTest, AnAddAfterAMidFileEndMarkIsRefusedWithTheFileUnchanged) {
  const std::string database = RecordLine("146.52", "CALLING") + "\x1a" + RecordLine("9.9", "JUNK");
  NodeDirectory node(database);
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(TypeAdd(door, "154.1", "FIRE", kDatabaseNeedsSysop));
  ASSERT_TRUE(Refused(door, kDatabaseNeedsSysop));
  EXPECT_EQ(node.Database(), database);
  ASSERT_TRUE(Answer(door, "1\r", "View Menu"));
  ASSERT_TRUE(Answer(door, "2\r", kPressReturn));
  EXPECT_NE(door.output().find("CALLING", door.output().rfind("View Menu")), std::string::npos);
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "Q\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  door.Write("\r");
  EXPECT_EQ(door.WaitExit(5000).code, 0);
  EXPECT_EQ(node.Database(), database);

  const std::regex entry("Error > 90 File >Freqhaven 1\\.00 Date >\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
                         "At line # 400\r\nError in : FREQHAVEN.DAT\r\n");
  const std::string errors = ReadFile(node.File("ERRORS.DOR"));
  EXPECT_TRUE(std::regex_match(errors, entry)) << errors;
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_NE(log.find(" John Smith add-refused \"154.1\" \"FIRE\" FREQHAVEN.DAT has an end-of-file mark at byte 20 "
                     "with more after it\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" John Smith leave status 0 (the caller left)\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace freqhaven::testing
