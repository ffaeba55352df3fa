// havenimport while eight nodes add records through the real door: its
// appends take the database's lock one record at a time, as the door's do,
// so nothing is lost, torn or doubled on either side.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

// Eight door sessions on one node directory each type in records while the main thread imports
// four gqrx lists into the same database, one after another. The shared counter of added records
// paces the imports, so that they fall among the adds. Once the threads are joined, the database
// is split into lines and counted in a map, and each expected record must be there exactly once.
// The generators give each source its own frequencies, so a lost or doubled line can be traced to
// its writer.
constexpr int kNodes = 8;
constexpr int kRecordsPerNode = 150;
constexpr int kLists = 4;
constexpr int kBookmarksPerList = 2000;

// Node 3's record 7 is 103.007. Three digits hold i only below 1000; past that the text grows
// longer.
std::string NodeFrequency(int node, int i) {
  char text[16];
  std::snprintf(text, sizeof text, "10%d.%03d", node, i);
  return text;
}

// List k's bookmark i, in gqrx's form: 4k0.iii MHz.
int64_t BookmarkHz(int list, int i) { return (400 + 10 * list) * 1000000LL + 1000LL * i + 125; }

std::string GqrxList(int list) {
  std::string text = "# Tag name          ;  color\nFreqhaven           ;  #c0c0c0\n\n"
                     "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n";
  for (int i = 0; i < kBookmarksPerList; ++i)
    text += std::to_string(BookmarkHz(list, i)) + "; L" + std::to_string(list) + " bookmark " + std::to_string(i) +
            "; Narrow FM; 10000; Freqhaven\n";
  return text;
}

TEST(ListImportNodesTest, ImportWhileEightDoorsAddLosesNothing) {
  NodeDirectory node(RecordLine("50.01", "SEED"));
  for (int k = 0; k < kLists; ++k) WriteFile(node.File("list" + std::to_string(k) + ".csv"), GqrxList(k));
  std::mutex failuresLock;
  std::vector<std::string> failures;
  std::atomic<int> added{0};

  std::vector<std::thread> doors;
  for (int n = 1; n <= kNodes; ++n) {
    // n is copied because the loop moves on while the thread runs; the rest is shared by reference
    // and outlives the threads, which are joined below.
    doors.emplace_back([&, n] {
      PtyProgram door(DoorOptions(node));
      auto fail = [&](const std::string& where) {
        std::lock_guard<std::mutex> hold(failuresLock);
        failures.push_back("node " + std::to_string(n) + ": " + where + ": " + Tail(door.output(), 200));
      };
      if (!door.ReadUntil(kPressReturn) || !Answer(door, "\r", "Enter Choice:  ")) return fail("title");
      for (int i = 0; i < kRecordsPerNode; ++i) {
        if (!Answer(door, "2\r", "  Frequency: ") || !Answer(door, NodeFrequency(n, i), NodeFrequency(n, i)) ||
            !Answer(door, "\r", "Description: ") || !Answer(door, "N" + std::to_string(n), "N" + std::to_string(n)) ||
            !Answer(door, "\r", "Enter Choice:  "))
          return fail("add " + std::to_string(i));
        // Counted only once the menu is back, so a record still being typed does not bring the
        // next import forward.
        ++added;
      }
      if (!Answer(door, "5\r", kPressReturn) || !Answer(door, "\r", "Returning to:")) return fail("leaving");
    });
  }
  // One list at a time while the doors add, each as its own run.
  for (int k = 0; k < kLists; ++k) {
    // With 1200 records in all, the imports wait for 240, 480, 720 and 960 of them, which leaves
    // adds to come when the last one starts.
    while (added < kNodes * kRecordsPerNode * (k + 1) / (kLists + 1) && failures.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("list %d imported with %d records added by the doors\n", k, added.load());
    const pid_t import = Spawn({.argv = {BuildDir() + "/maint/havenimport", "list" + std::to_string(k) + ".csv"},
                                .workDir = node.path});
    EXPECT_EQ(WaitGuarded(import, 60000), 0) << "list " << k;
  }
  for (std::thread& t : doors) t.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  ASSERT_TRUE(failures.empty());

  std::map<std::string, int> seen;
  const std::string file = node.Database();
  size_t start = 0;
  while (start < file.size()) {
    const size_t end = file.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a last line without its end";
    // The key keeps its CR LF, so it compares equal to a whole RecordLine; a torn line becomes a
    // key of its own.
    ++seen[file.substr(start, end + 2 - start)];
    start = end + 2;
  }
  // 1 + 1200 + 8000 = 9201 different lines. This must come before the lookups below, since seen[]
  // inserts a missing key and would raise the size.
  EXPECT_EQ(seen.size(), static_cast<size_t>(1 + kNodes * kRecordsPerNode + kLists * kBookmarksPerList));
  for (int n = 1; n <= kNodes; ++n)
    for (int i = 0; i < kRecordsPerNode; ++i) EXPECT_EQ(seen[RecordLine(NodeFrequency(n, i), "N" + std::to_string(n))], 1);
  for (int k = 0; k < kLists; ++k)
    for (int i = 0; i < kBookmarksPerList; ++i) {
      char mhz[32];
      const int64_t hz = BookmarkHz(k, i);
      // The six-digit padding keeps the zeros after the point: 400010125 Hz becomes 400.010125,
      // not 400.10125.
      std::snprintf(mhz, sizeof mhz, "%lld.%06lld", static_cast<long long>(hz / 1000000),
                    static_cast<long long>(hz % 1000000));
      std::string text = mhz;
      while (text.back() == '0') text.pop_back();
      EXPECT_EQ(seen[RecordLine(text, "L" + std::to_string(k) + " bookmark " + std::to_string(i))], 1) << text;
    }
}

}  // namespace
}  // namespace freqhaven::testing
