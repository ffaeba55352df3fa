// Nodes the door chooses itself (--node=auto): callers at once share out
// the nodes by their lock files, the rest are told every node is busy, and
// a door killed outright frees its node for the next caller at once; a
// broken or removed lock file neither stops the door nor shares a node.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <vector>

#include "door/startup/auto_node.h"
#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"

namespace freqhaven::testing {
namespace {

constexpr int kNodes = 16;
constexpr int kCallers = 20;

// The node whose lock file process `pid` holds open (0: none). The
// descriptor must be closed on exec, so that no child keeps the node.
int HeldNode(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int node = 0;
  static const std::regex kLockFile(".*/NODE([0-9]+)\\.LCK");
  while (dirent* e = readdir(d)) {
    char target[4096];
    const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::smatch m;
    const std::string path(target, static_cast<size_t>(n));
    if (!std::regex_match(path, m, kLockFile)) continue;
    const std::string info = ReadFile("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
    const size_t flags = info.find("flags:");
    EXPECT_NE(flags, std::string::npos);
    // O_CLOEXEC is 02000000 in the octal flags the kernel shows.
    const unsigned long value = std::stoul(info.substr(flags + 6), nullptr, 8);
    EXPECT_NE(value & 02000000, 0u) << path << " is not closed on exec";
    node = std::stoi(m[1]);
  }
  closedir(d);
  return node;
}

bool TitleOrBusy(const std::string& out) {
  return out.find(kPressReturn) != std::string::npos || out.find(kNodesBusy) != std::string::npos;
}

DoorStart AutoNodeStart() {
  return {.line = DoorStart::Line::kStdio,
          .args = {"--node=auto"},
          .env = {{"FREQHAVEN_NODES", std::to_string(kNodes)}}};
}

TEST(NodeChoiceTest, TwentyCallersGetSixteenNodesAndFourBusyAnswersAndAKilledDoorFreesItsNode) {
  NodeDirectory node(RecordLine("146.5200", "Calling"));
  std::vector<std::unique_ptr<PtyProgram>> doors;
  for (int i = 0; i < kCallers; ++i) doors.push_back(std::make_unique<PtyProgram>(DoorOptions(node, AutoNodeStart())));

  std::vector<PtyProgram*> inside;
  int busy = 0;
  for (auto& door : doors) {
    ASSERT_TRUE(door->ReadUntil(TitleOrBusy, 30000));
    if (door->output().find(kNodesBusy) == std::string::npos) {
      inside.push_back(door.get());
      continue;
    }
    ++busy;
    // One line, nothing else: no screen was drawn.
    EXPECT_TRUE(LacksText(door->output(), "\x1b[2J"));
    const ExitStatus st = door->WaitExit(10000);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, kExitNodesBusy);
  }
  EXPECT_EQ(busy, kCallers - kNodes);
  std::set<int> held;
  for (PtyProgram* door : inside) held.insert(HeldNode(door->pid()));
  std::set<int> all;
  for (int n = 1; n <= kNodes; ++n) all.insert(n);
  EXPECT_EQ(held, all);

  // A door killed outright: its node is the next caller's, with no wait.
  PtyProgram* killed = inside[inside.size() / 2];
  const int freed = HeldNode(killed->pid());
  killed->Signal(SIGKILL);
  killed->WaitExit(10000);
  PtyProgram next(DoorOptions(node, AutoNodeStart()));
  ASSERT_TRUE(next.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(HeldNode(next.pid()), freed);
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_TRUE(HoldsText(log, "node - - leave status 8 (every node busy)"));
}

// A lock file in no state to be locked: its node is passed over, never
// waited on, followed or made, and ERRORS.DOR names it once; the caller
// gets the next node.
struct BrokenLockFile {
  const char* what;
  std::function<void(const NodeDirectory&)> make;
};

TEST(NodeChoiceTest, ABrokenLockFileIsPassedOverNotedOnceAndTheNextNodeTaken) {
  const std::vector<BrokenLockFile> cases = {
      {"a FIFO", [](const NodeDirectory& n) { ASSERT_EQ(mkfifo(n.File("NODE1.LCK").c_str(), 0644), 0); }},
      {"a directory", [](const NodeDirectory& n) { ASSERT_EQ(mkdir(n.File("NODE1.LCK").c_str(), 0755), 0); }},
      {"a symbolic link",
       [](const NodeDirectory& n) { ASSERT_EQ(symlink("elsewhere", n.File("NODE1.LCK").c_str()), 0); }},
  };
  for (const BrokenLockFile& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDirectory node(RecordLine("146.5200", "Calling"));
    c.make(node);
    PtyProgram door(DoorOptions(node, AutoNodeStart()));
    ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000));
    EXPECT_EQ(HeldNode(door.pid()), 2);
    const std::string errors = ReadFile(node.File("ERRORS.DOR"));
    EXPECT_EQ(errors.find("Error > 54"), 0u) << errors;
    EXPECT_NE(errors.find("Error in : NODE1.LCK is " + std::string(c.what) + "\r\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Error >", 1), std::string::npos) << errors;
    // The dangling link's target is never made.
    struct stat st;
    EXPECT_NE(lstat(node.File("elsewhere").c_str(), &st), 0);
    // The next caller passes it over too, and notes nothing more.
    PtyProgram next(DoorOptions(node, AutoNodeStart()));
    ASSERT_TRUE(next.ReadUntil(kPressReturn, 10000));
    EXPECT_EQ(HeldNode(next.pid()), 3);
    EXPECT_EQ(ReadFile(node.File("ERRORS.DOR")), errors);
  }
}

// A sysop removes the lock files while a session holds node 1: the next
// caller still does not get node 1, and once that session ends node 1 is
// the next caller's again.
TEST(NodeChoiceTest, ALockFileRemovedWhileHeldDoesNotGiveItsNodeToASecondCaller) {
  NodeDirectory node(RecordLine("146.5200", "Calling"));
  auto first = std::make_unique<PtyProgram>(DoorOptions(node, AutoNodeStart()));
  ASSERT_TRUE(first->ReadUntil(kPressReturn, 10000));
  ASSERT_EQ(HeldNode(first->pid()), 1);
  ASSERT_EQ(unlink(node.File("NODE1.LCK").c_str()), 0);

  PtyProgram second(DoorOptions(node, AutoNodeStart()));
  ASSERT_TRUE(second.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(HeldNode(second.pid()), 2);

  first->Signal(SIGKILL);
  first->WaitExit(10000);
  PtyProgram third(DoorOptions(node, AutoNodeStart()));
  ASSERT_TRUE(third.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(HeldNode(third.pid()), 1);
  struct stat st;
  EXPECT_NE(stat(node.File("ERRORS.DOR").c_str(), &st), 0) << "a removed lock file is no error";
}

// NODES.MAP only speeds the look past taken nodes: removed while sessions
// run, or made something else, the lock files still give out each node
// once, lowest first.
TEST(NodeChoiceTest, TheNodeMapRemovedOrNotTheDoorsOwnGivesNoNodeTwice) {
  NodeDirectory node(RecordLine("146.5200", "Calling"));
  const std::string map = node.File("NODES.MAP");
  const std::vector<std::function<void()>> spoil = {
      [&] { ASSERT_EQ(unlink(map.c_str()), 0); },
      [&] { WriteFile(map, std::string(4096, 'x')); },
      [&] {
        ASSERT_EQ(unlink(map.c_str()), 0);
        ASSERT_EQ(mkfifo(map.c_str(), 0644), 0);
      },
  };
  std::vector<std::unique_ptr<PtyProgram>> doors;
  doors.push_back(std::make_unique<PtyProgram>(DoorOptions(node, AutoNodeStart())));
  ASSERT_TRUE(doors.back()->ReadUntil(kPressReturn, 10000));
  for (size_t i = 0; i < spoil.size(); ++i) {
    SCOPED_TRACE(i);
    spoil[i]();
    doors.push_back(std::make_unique<PtyProgram>(DoorOptions(node, AutoNodeStart())));
    ASSERT_TRUE(doors.back()->ReadUntil(kPressReturn, 10000));
    EXPECT_EQ(HeldNode(doors.back()->pid()), static_cast<int>(i) + 2);
  }
  // The first session's node, freed, is the next caller's.
  doors.front()->Signal(SIGKILL);
  doors.front()->WaitExit(10000);
  PtyProgram next(DoorOptions(node, AutoNodeStart()));
  ASSERT_TRUE(next.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(HeldNode(next.pid()), 1);
  struct stat st;
  EXPECT_NE(stat(node.File("ERRORS.DOR").c_str(), &st), 0);
}

}  // namespace
}  // namespace freqhaven::testing
