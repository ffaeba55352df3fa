// Faults on disk, made real: a file-size limit on the door stands for a
// full disk, an unprivileged door for a database it may not write, and
// havensort is killed at many points of its rewrite.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

std::string SmallDatabase() {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += RecordLine("15" + std::to_string(i) + ".25", "CHANNEL " + std::to_string(i));
  return bytes;
}

// Adds 146.52 FIRE DISPATCH and answers the leaving screens' pause.
void AddAndLeave(PtyProgram& door) {
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  ASSERT_TRUE(Answer(door, "146.52\r", "Description: "));
  const size_t from = door.output().size();
  ASSERT_TRUE(Answer(door, "FIRE DISPATCH\r", kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:   The Scanner Shack"));
  // The goodbye screen reaches the caller and the sysop alike.
  EXPECT_NE(door.output().find("Freqhaven 1.00", from), std::string::npos);
  ASSERT_TRUE(door.ReadTerminalUntil("Returning to:   The Scanner Shack"));
}

void ExpectLogged(const NodeDirectory& node, int number) {
  const std::string log = ReadFile(node.File("ERRORS.DOR"));
  const std::regex entry("Error > " + std::to_string(number) +
                         " File >Freqhaven 1\\.00 Date >\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
                         "At line # 400\r\nError in : \r\n");
  EXPECT_TRUE(std::regex_match(log, entry)) << log;
}

TEST(DiskFaultsTest, AFullDiskWhileAddingIsLoggedAndLeavesNoPartialLine) {
  NodeDirectory node(SmallDatabase());
  const std::string before = node.Database();
  // Room for part of the new line only: the write fails half way.
  PtyOptions options = DoorOptions(node);
  options.args = {"--fsize=" + std::to_string(before.size() + 8), options.path};
  options.path = "/usr/bin/prlimit";
  PtyProgram door(options);
  AddAndLeave(door);
  const ExitStatus st = door.WaitExit();
  ASSERT_TRUE(st.exited) << "signal " << st.signal << ": " << ReadFile(node.File("stderr.txt"));
  EXPECT_EQ(st.code, 2);
  ExpectLogged(node, 61);
  EXPECT_EQ(node.Database(), before);
}

TEST(DiskFaultsTest, ADatabaseTheDoorMayNotWriteIsLogged) {
  NodeDirectory node(SmallDatabase());
  const std::string before = node.Database();
  // The door runs as nobody: it may read everything and write only the log.
  chmod(node.path.c_str(), 0755);
  for (const char* name : {"freqhaven.cfg", "DORINFO1.DEF", "FREQHAVEN.DAT"}) chmod(node.File(name).c_str(), 0644);
  for (const char* name : {"ERRORS.DOR", "FREQHAVEN.LOG"}) {
    WriteFile(node.File(name), "");
    chmod(node.File(name).c_str(), 0666);
  }
  // On a socket, so that nobody needs no rights to a device.
  PtyOptions options = DoorOptions(node);
  options.line = PtyOptions::LineKind::kSocket;
  options.stderrFile.clear();
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", options.path};
  options.path = "/usr/bin/setpriv";
  PtyProgram door(options);
  AddAndLeave(door);
  const ExitStatus st = door.WaitExit();
  ASSERT_TRUE(st.exited) << "signal " << st.signal;
  EXPECT_EQ(st.code, 2);
  ExpectLogged(node, 70);
  EXPECT_NE(ReadFile(node.File("FREQHAVEN.LOG")).find(" error 70 at 400\n"), std::string::npos);
  EXPECT_EQ(node.Database(), before);
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "FREQHAVEN.DAT") found.push_back(e.path().filename());
  return found;
}

TEST(DiskFaultsTest, HavensortKilledAnywhereLeavesTheOldFileOrTheNew) {
  const ScratchDirectory scratch("freqhaven-kill");
  const std::string& dir = scratch.path;
  // Large enough that the rewrite takes a while; in reverse order, so the
  // sorted file differs from the old one everywhere.
  std::string old;
  for (int i = 200000; i > 0; --i) old += RecordLine(std::to_string(i / 1000) + "." + std::to_string(1000 + i % 1000), "CHANNEL");
  WriteFile(dir + "/FREQHAVEN.DAT", old);

  // The sorted file, and how long one run takes (to spread the kills over).
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitGuarded(StartHavensort(dir), 60000), 0);
  const auto runTime = std::chrono::steady_clock::now() - start;
  const std::string sorted = ReadFile(dir + "/FREQHAVEN.DAT");
  ASSERT_EQ(sorted.size(), old.size());
  ASSERT_NE(sorted, old);
  ASSERT_TRUE(TemporaryFiles(dir).empty());

  int sawOld = 0, sawNew = 0;
  constexpr int kKills = 24;
  for (int i = 0; i < kKills; ++i) {
    WriteFile(dir + "/FREQHAVEN.DAT", old);
    pid_t pid = StartHavensort(dir);
    std::this_thread::sleep_for(runTime * i / (kKills - 4));
    kill(pid, SIGKILL);
    WaitGuarded(pid, 60000);
    const std::string now = ReadFile(dir + "/FREQHAVEN.DAT");
    ASSERT_TRUE(now == old || now == sorted) << "kill " << i << ": a file of " << now.size() << " bytes";
    (now == old ? sawOld : sawNew)++;
    // A later run is not disturbed by what the killed one left, and
    // leaves nothing behind.
    ASSERT_EQ(WaitGuarded(StartHavensort(dir), 60000), 0) << "kill " << i;
    EXPECT_EQ(ReadFile(dir + "/FREQHAVEN.DAT"), sorted);
    EXPECT_TRUE(TemporaryFiles(dir).empty()) << TemporaryFiles(dir)[0];
  }
  std::printf("killed %d times: old file %d, new file %d\n", kKills, sawOld, sawNew);
}

}  // namespace
}  // namespace freqhaven::testing
