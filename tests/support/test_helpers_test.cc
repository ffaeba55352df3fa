// The shared helpers themselves: a program on a pty, the caller's screen,
// and the scratch files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/support/caller_screen.h"
#include "tests/support/output_checks.h"
#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

TEST(PtyProgramTest, TalksAndEnds) {
  // The shell blocks in `read` until the test answers, and exit code 7 cannot be mistaken for an
  // ordinary success or failure.
  PtyProgram p({.path = "/bin/sh", .args = {"-c", "printf ready; read x; printf \"got:%s\" \"$x\"; exit 7"}});
  ASSERT_TRUE(p.ReadUntil("ready"));
  p.Write("abc\n");
  ASSERT_TRUE(p.ReadUntil("got:abc"));
  // A wait that fails says what the program wrote last.
  const ::testing::AssertionResult missing = p.ReadUntil("never said", 50);
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("\"never said\" did not come within 50 ms"), std::string::npos);
  EXPECT_NE(std::string(missing.message()).find("ready"), std::string::npos) << missing.message();
  ExitStatus st = p.WaitExit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 7);
}

TEST(PtyProgramTest, SocketLineAndKillOnTimeOut) {
  // The shell writes to descriptor 5, where the socket line is expected, then sleeps far longer
  // than the 200 ms wait below, so only the time-out can end that wait.
  PtyOptions o{.path = "/bin/sh", .args = {"-c", "printf hi >&5; sleep 30"}, .line = PtyOptions::LineKind::kSocket};
  PtyProgram p(o);
  EXPECT_EQ(p.linePath(), "fd:5");
  ASSERT_TRUE(p.ReadUntil("hi"));
  ExitStatus st = p.WaitExit(200);
  EXPECT_TRUE(st.timedOut);
}

TEST(PtyProgramTest, SecondPtyLineByPath) {
  // "{LINE}" in the environment value has to become the second pty's path, because the shell opens
  // it by name. "term" goes to standard output instead, which shows that the two streams are kept
  // apart.
  PtyOptions o{.path = "/bin/sh",
               .args = {"-c", "printf line >\"$LINE\"; printf term"},
               .env = {{"LINE", "{LINE}"}},
               .line = PtyOptions::LineKind::kSecondPty};
  PtyProgram p(o);
  ASSERT_TRUE(p.ReadUntil("line"));
  ASSERT_TRUE(p.ReadTerminalUntil("term"));
  EXPECT_TRUE(p.WaitExit().exited);
}

TEST(SpawnTest, StreamsDirectoryAndEnvironmentReachTheChildAndTheWaitIsGuarded) {
  const ScratchDirectory dir("freqhaven-spawn");
  // Output and error share one file, so the expected text below also proves that neither stream
  // overwrites the other.
  const pid_t pid = Spawn({.argv = {"sh", "-c", "pwd; echo \"$SPAWNED\"; echo oops >&2; exit 3"},
                           .workDir = dir.path,
                           .env = {{"SPAWNED", "yes"}},
                           .outFile = dir.File("out"),
                           .errFile = dir.File("out")});
  const int status = WaitGuarded(pid);
  // A killed child yields -1, which WIFEXITED rejects, so the exit code is read only from a real
  // exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadFile(dir.File("out")), dir.path + "\nyes\noops\n");
  // The fork succeeds even though the program does not exist, so the failure arrives as an exit
  // code and not as an exception.
  EXPECT_EQ(WEXITSTATUS(WaitGuarded(Spawn({.argv = {"no-such-program-here"}}))), 127);

  const pid_t stuck = Spawn({.argv = {"sleep", "30"}});
  EXPECT_NE(ProcessState(stuck), 0);
  EXPECT_EQ(WaitGuarded(stuck, 100), -1);
  // State 0 shows that the killed child was also reaped; a zombie would still report Z.
  EXPECT_EQ(ProcessState(stuck), 0);
}

TEST(CallerScreenTest, ClearHomesAndColoursShow) {
  // The clear must both wipe "xx" and home the cursor, or "ABC" would not start row 1. Byte C4 is
  // the horizontal line of code page 437, expected as U+2500.
  CallerScreen s = RenderCallerScreen("xx\x1b[2JAB\x1b[1;34mC\r\n\xc4", true);
  EXPECT_EQ(s.Row(1), "ABC");
  EXPECT_EQ(s.Row(2), "\u2500");
  // `cells` counts from 0 while Row and the cursor count from 1, so [0][2] is the "C" in row 1,
  // column 3.
  EXPECT_EQ(s.cells[0][2].fg, "blue");
  EXPECT_TRUE(s.cells[0][2].bold);
  EXPECT_EQ(s.cells[0][0].fg, "default");
  EXPECT_EQ(s.cursorRow, 2);
  EXPECT_EQ(s.cursorColumn, 2);
}

TEST(ScratchFilesTest, EveryByteRoundTripsAndTheDirectoryGoesWithItsContents) {
  std::string path;
  {
    const ScratchDirectory dir("freqhaven-helpers");
    // Copied out because `dir` is gone by the time the path is checked.
    path = dir.path;
    std::string bytes;
    // `b` is an int so that it can reach 256 and end the loop; the bytes include NUL, line endings
    // and 0x1A, which a text-mode or C-string copy could damage.
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    std::filesystem::create_directory(dir.File("sub"));
    WriteFile(dir.File("sub/all.bin"), bytes + "\r\n\x1a" + bytes);
    EXPECT_EQ(ReadFile(dir.File("sub/all.bin")), bytes + "\r\n\x1a" + bytes);
    EXPECT_EQ(ReadFile(dir.File("missing")), "");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Tail("abcdef", 2), "ef");
  EXPECT_EQ(Tail("ab", 5), "ab");
}

TEST(OutputChecksTest, AFailureEndsWithTheLastOfTheOutput) {
  const std::string output = std::string(1000, '.') + "Enter Choice:  ";
  EXPECT_TRUE(HoldsText(output, "Choice"));
  EXPECT_TRUE(LacksText(output, "Goodbye"));
  // The last 20 bytes are five dots and the 15 characters of the prompt.
  const ::testing::AssertionResult missing = HoldsText(output, "Goodbye", 20);
  EXPECT_FALSE(missing);
  EXPECT_EQ(std::string(missing.message()), "the output does not hold \"Goodbye\"; it ends with:\n" + Tail(output, 20));
  const ::testing::AssertionResult present = LacksText(output, "Choice");
  EXPECT_FALSE(present);
  // With no length given, the message must match Tail's default of 400 bytes, well short of the
  // 1015 in `output`.
  EXPECT_EQ(std::string(present.message()), "the output holds \"Choice\"; it ends with:\n" + Tail(output));
}

}  // namespace
}  // namespace freqhaven::testing
