// A caller adding a record while the database's lock is held elsewhere (a
// node or a havensort run that was stopped or hung): the door waits, but
// a hang-up signal or the sysop's F8 ends the wait at once, a lock let go
// lets the record in, and one held past the wait's bound ends the door as
// any failed append does, the database as it was.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/file_lock.h"
#include "tests/support/door_node.h"
#include "tests/support/held_lock.h"
#include "tests/support/output_checks.h"

namespace freqhaven::testing {
namespace {

const std::string kDatabase = RecordLine("146.5200", "CALLING") + RecordLine("462.5625", "FRS 1");

// Types a record at the add screen up to its last Enter; the door then
// takes the database's lock.
void TypeRecord(PtyProgram& door) {
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  ASSERT_TRUE(Answer(door, "155.475\r", "Description: "));
  ASSERT_TRUE(Answer(door, "STATE POLICE", "STATE POLICE"));
  door.Write("\r");
}

// The door is still there: waiting for the lock, not ended by itself.
void ExpectWaiting(PtyProgram& door) {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const char state = ProcessState(door.pid());
  ASSERT_TRUE(state != 0 && state != 'Z') << "the door ended while the lock was held";
}

// Once the lock is let go: the menu comes back with the typed record in
// the database, and the caller leaves as usual.
void ExpectAddedThenLeave(PtyProgram& door, const NodeDirectory& node) {
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("STATE POLICE")));
  EXPECT_EQ(node.Database(), kDatabase + RecordLine("155.475", "STATE POLICE"));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:"));
  const ExitStatus st = door.WaitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.code;
}

struct EndCase {
  const char* name;
  std::function<void(PtyProgram&)> end;
  int status;
};

TEST(DatabaseLockTest, HangUpSignalsAndF8EndTheWaitForTheLockAtOnce) {
  const std::vector<EndCase> cases = {
      {"SIGTERM", [](PtyProgram& door) { door.Signal(SIGTERM); }, 3},
      {"SIGHUP", [](PtyProgram& door) { door.Signal(SIGHUP); }, 3},
      {"F8 on the sysop's terminal", [](PtyProgram& door) { door.WriteTerminal("\x1b[19~"); }, 7},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDirectory node(kDatabase);
    HeldLock held(node.File("FREQHAVEN.DAT"));
    PtyProgram door(DoorOptions(node));
    TypeRecord(door);
    ExpectWaiting(door);
    c.end(door);
    const ExitStatus st = door.WaitExit(2000);
    ASSERT_FALSE(st.timedOut) << "still waiting for the lock 2 s after " << c.name;
    ASSERT_TRUE(st.exited) << "signal " << st.signal;
    EXPECT_EQ(st.code, c.status);
    EXPECT_EQ(node.Database(), kDatabase);
    EXPECT_FALSE(std::filesystem::exists(node.File("ERRORS.DOR"))) << ReadFile(node.File("ERRORS.DOR"));
  }
}

TEST(DatabaseLockTest, ALockLetGoWhileTheDoorWaitsLetsTheRecordIn) {
  NodeDirectory node(kDatabase);
  HeldLock held(node.File("FREQHAVEN.DAT"));
  PtyProgram door(DoorOptions(node));
  TypeRecord(door);
  ExpectWaiting(door);
  EXPECT_EQ(node.Database(), kDatabase);
  held.Release();
  ExpectAddedThenLeave(door, node);
}

// Whether the kernel lists `pid` among those queued for the flock of
// `path` (the "->" lines of /proc/locks): a waiter that only tries now and
// then is never listed, and takes the lock a try's length after it is free.
bool QueuedForLock(pid_t pid, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  const std::string who = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(who) != std::string::npos &&
        line.find(inode) != std::string::npos)
      return true;
  }
  return false;
}

// On a socket line, as under inetd: the door waits in the kernel's queue
// for the lock, so the record goes in the moment the lock is let go; a
// caller who hangs up meanwhile still ends the wait, nothing written.
TEST(DatabaseLockTest, ADoorOnASocketLineIsQueuedForTheLockAndStillHearsAHangUp) {
  for (const bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "the caller hangs up" : "the lock is let go");
    NodeDirectory node(kDatabase);
    HeldLock held(node.File("FREQHAVEN.DAT"));
    PtyOptions options = DoorOptions(node);
    options.line = PtyOptions::LineKind::kSocket;
    PtyProgram door(options);
    TypeRecord(door);
    bool queued = false;
    for (int i = 0; i < 200 && !(queued = QueuedForLock(door.pid(), node.File("FREQHAVEN.DAT"))); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(queued) << "the door never waited in the kernel's queue for the database's lock";
    EXPECT_EQ(node.Database(), kDatabase);
    if (hangUp) {
      door.HangUp();
      const ExitStatus st = door.WaitExit(2000);
      ASSERT_FALSE(st.timedOut) << "still waiting for the lock 2 s after the caller hung up";
      ASSERT_TRUE(st.exited) << "signal " << st.signal;
      EXPECT_EQ(st.code, 3);
      held.Release();
      EXPECT_EQ(node.Database(), kDatabase);
      continue;
    }
    held.Release();
    ExpectAddedThenLeave(door, node);
  }
}

TEST(DatabaseLockTest, ALockHeldPastTheBoundEndsTheDoorAsAFailedAppend) {
  NodeDirectory node(kDatabase);
  HeldLock held(node.File("FREQHAVEN.DAT"));
  PtyProgram door(DoorOptions(node));
  TypeRecord(door);
  // The bound, then the leaving screens as after any error the trap logs.
  ASSERT_TRUE(door.ReadUntil(kPressReturn, kLockWaitMs + 15000, door.output().rfind("STATE POLICE")));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:   The Scanner Shack"));
  const ExitStatus st = door.WaitExit();
  ASSERT_TRUE(st.exited) << "signal " << st.signal;
  EXPECT_EQ(st.code, 2);
  const std::string log = ReadFile(node.File("ERRORS.DOR"));
  EXPECT_TRUE(std::regex_match(log, std::regex("Error > 70 File >Freqhaven 1\\.00 Date >[-0-9]+ [:0-9]+\r\n"
                                               "At line # 400\r\nError in : \r\n")))
      << log;
  EXPECT_EQ(node.Database(), kDatabase);
  // The sysop reads why once the door has given the terminal back.
  EXPECT_TRUE(HoldsText(door.terminalOutput(),
                        "Permission denied (error 70): FREQHAVEN.DAT: locked by another program"));
}

}  // namespace
}  // namespace freqhaven::testing
