// Eight nodes adding at once through the real door, havensort run twice
// meanwhile, and listings on a ninth node: nothing is lost, torn or
// doubled, and no listing ever sees a partial file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "common/database/frequency_file.h"
#include "tests/support/door_node.h"

namespace freqhaven::testing {
namespace {

// Node numbers run from 1 to kNodes and record indexes from 0, so 8 * 500 = 4000 records join the
// 5 seeds. The node must stay a single digit: Frequency puts it straight after "10", and the
// listing check looks for 10[1-8].
constexpr int kNodes = 8;
constexpr int kRecordsPerNode = 500;
constexpr int kSeeds = 5;

// Node n's record i: 10n.iii in the 100 MHz range, description N<n>.
std::string Frequency(int node, int i) {
  char text[16];
  // The zero padding keeps each record distinct and of one width: node 3, record 7 gives 103.007.
  std::snprintf(text, sizeof text, "10%d.%03d", node, i);
  return text;
}

// Seeds sort before every added record, so a listing of range 1 shows
// exactly them in the old file and in every sorted one.
std::string Seeds() {
  std::string bytes;
  for (int i = 1; i <= kSeeds; ++i) bytes += RecordLine("50.0" + std::to_string(i), "SEED " + std::to_string(i));
  return bytes;
}

// Shared by the adding threads and the lister. The test's own thread turns the entries into gtest
// failures once all of them have joined.
struct Failures {
  std::mutex mutex;
  std::vector<std::string> list;
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(what);
  }
};

// Gives the raw wait status, so 0 means that havensort exited normally with code 0.
int RunHavensort(const std::string& dir) { return WaitGuarded(StartHavensort(dir), 60000); }

// Runs on a thread of its own, one per n, but all of them share one node directory and so one
// database and one log. n only picks the frequencies and the description.
void AddRecords(const NodeDirectory& node, int n, std::atomic<int>& added, Failures& failures) {
  PtyProgram door(DoorOptions(node));
  // Returns void, so "return fail(...)" both records the failure, with the end of the door's
  // output, and ends the session.
  auto fail = [&](const std::string& where) { failures.Add("node " + std::to_string(n) + ": " + where + ": " + Tail(door.output(), 200)); };
  if (!door.ReadUntil(kPressReturn) || !Answer(door, "\r", "Enter Choice:  ")) return fail("title");
  for (int i = 0; i < kRecordsPerNode; ++i) {
    if (!Answer(door, "2\r", "  Frequency: ")) return fail("add " + std::to_string(i));
    // A whole text is one unit: appended at once, then Enter on its own.
    if (!Answer(door, Frequency(n, i), Frequency(n, i)) || !Answer(door, "\r", "Description: "))
      return fail("frequency " + std::to_string(i));
    if (!Answer(door, "N" + std::to_string(n), "N" + std::to_string(n)) || !Answer(door, "\r", "Enter Choice:  "))
      return fail("description " + std::to_string(i));
    // Counted only once the menu prompt is back, so the total never includes an addition still in
    // progress. The test times its sorts by this count.
    ++added;
  }
  if (!Answer(door, "5\r", kPressReturn) || !Answer(door, "\r", "Returning to:")) return fail("leaving");
  const ExitStatus st = door.WaitExit();
  if (!st.exited || st.code != 0) fail("exit " + std::to_string(st.code));
}

// Sessions that list range 1 again and again until `done`.
void ListMeanwhile(const NodeDirectory& node, std::atomic<bool>& done, std::atomic<int>& listings, Failures& failures) {
  // Each pass is a new door session with up to five listings. `done` is looked at only between
  // listings, so the last session still leaves through the menus and has its exit status checked.
  while (!done) {
    PtyProgram door(DoorOptions(node));
    auto fail = [&](const std::string& where) { failures.Add("listing: " + where + ": " + Tail(door.output(), 300)); };
    // The main menu ends in the same "Enter Choice:  " prompt, which is already in the output.
    // Searching from the last "View Menu" makes the wait end at the range menu's own prompt.
    if (!door.ReadUntil(kPressReturn) || !Answer(door, "\r", "Enter Choice:  ") || !Answer(door, "1\r", "View Menu") ||
        !door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("View Menu")))
      return fail("range menu");
    for (int k = 0; k < 5 && !done; ++k) {
      // Marks where this listing begins, so that seeds shown by an earlier one cannot satisfy the
      // checks below.
      const size_t from = door.output().size();
      if (!Answer(door, "1\r", kPressReturn, 20000)) return fail("listing");
      const std::string page = door.output().substr(from);
      for (int s = 1; s <= kSeeds; ++s) {
        // Each in its colour: the frequency, then the blanks and the description.
        if (page.find("50.0" + std::to_string(s) + "\x1b") == std::string::npos ||
            page.find("SEED " + std::to_string(s) + "\r\n") == std::string::npos)
          return fail("seed " + std::to_string(s) + " missing");
      }
      // Added records run from 101.000 to 108.499 and belong to another range, so one of them here
      // means the listing picked up wrong data.
      if (std::regex_search(page, std::regex("10[1-8]\\.[0-9]{3}"))) return fail("an added record in range 1");
      ++listings;
      if (!Answer(door, "\r", "Enter Choice:  ")) return fail("after listing");
    }
    if (!Answer(door, "Q\r", "Enter Choice:  ") || !Answer(door, "5\r", kPressReturn) ||
        !Answer(door, "\r", "Returning to:"))
      return fail("leaving");
    const ExitStatus st = door.WaitExit();
    if (!st.exited || st.code != 0) return fail("exit " + std::to_string(st.code));
  }
}

// Adders and lister run on threads while this thread starts havensort at set points. The database
// is checked as the doors left it, then the log, then the database again after a last sort with
// nobody else at work.
TEST(ManyNodesTest, EightNodesAddingWhileHavensortRunsLoseNothing) {
  NodeDirectory node(Seeds());
  std::atomic<int> added{0}, listings{0};
  std::atomic<bool> done{false};
  Failures failures;
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::thread> threads;
  // std::thread copies its arguments, so the shared objects go in by std::ref and std::cref. They
  // are locals of this test and must outlive the threads, which the joins below ensure.
  for (int n = 1; n <= kNodes; ++n) threads.emplace_back(AddRecords, std::cref(node), n, std::ref(added), std::ref(failures));
  std::thread lister(ListMeanwhile, std::cref(node), std::ref(done), std::ref(listings), std::ref(failures));

  // havensort twice, a third and two thirds of the way.
  int sorts = 0;
  for (int third = 1; third <= 2; ++third) {
    // Integer arithmetic puts the two sorts at 4000 * 1 / 3 = 1333 and 4000 * 2 / 3 = 2666
    // records. The test for failures is needed because a node that gave up adds no more, and the
    // count might never get there.
    while (added < kNodes * kRecordsPerNode * third / 3 && failures.list.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!failures.list.empty()) break;
    // EXPECT and not ASSERT: returning from here would destroy threads that are still joinable,
    // which ends the whole program.
    EXPECT_EQ(RunHavensort(node.path), 0);
    ++sorts;
  }
  // The adders are joined before `done` is set, so that listings go on until the last record is
  // in.
  for (std::thread& t : threads) t.join();
  done = true;
  lister.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d records through %d doors in %.1f s, %d listings, %d sorts meanwhile\n", added.load(), kNodes,
              seconds, listings.load(), sorts);
  for (const std::string& f : failures.list) ADD_FAILURE() << f;
  // After a failed session the counts below could not hold, so the file checks are left out.
  ASSERT_TRUE(failures.list.empty());
  EXPECT_EQ(sorts, 2);
  EXPECT_GT(listings.load(), 0);

  // Every line whole, every record there once.
  auto check = [&](const std::string& file) {
    std::map<std::string, int> seen;
    size_t start = 0, lines = 0;
    while (start < file.size()) {
      size_t end = file.find("\r\n", start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "a last line without its end";
        break;
      }
      // The key keeps its "\r\n", because RecordLine's text, with which it is compared, carries
      // the line end too.
      ++seen[file.substr(start, end + 2 - start)];
      ++lines;
      start = end + 2;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kSeeds + kNodes * kRecordsPerNode));
    for (int s = 1; s <= kSeeds; ++s)
      EXPECT_EQ(seen[RecordLine("50.0" + std::to_string(s), "SEED " + std::to_string(s))], 1);
    for (int n = 1; n <= kNodes; ++n)
      for (int i = 0; i < kRecordsPerNode; ++i) {
        const std::string line = RecordLine(Frequency(n, i), "N" + std::to_string(n));
        EXPECT_EQ(seen[line], 1) << line;
      }
    // Looking up a missing record above inserted it with count 0. If one record were torn into a
    // foreign line, the file would still have 4005 lines but `seen` would hold 4006 keys.
    EXPECT_EQ(seen.size(), lines) << "a line that no node wrote";
  };
  check(node.Database());
  EXPECT_FALSE(std::filesystem::exists(node.File("ERRORS.DOR")));

  // The activity log that all of them appended to: every line whole, and
  // every record added there once.
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  // All doors share one configuration, so each of them logs itself as node 1.
  const std::regex logLine("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node 1 John Smith (enter|list|add|leave) .+");
  std::map<std::string, int> logged;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a last log line without its end";
    const std::string text = log.substr(at, end - at);
    EXPECT_TRUE(std::regex_match(text, logLine)) << text;
    // Skips the 5 characters of " add ", which leaves the quoted pair as key, such as "101.000"
    // "N1".
    if (const size_t add = text.find(" add "); add != std::string::npos) ++logged[text.substr(add + 5)];
  }
  EXPECT_EQ(logged.size(), static_cast<size_t>(kNodes * kRecordsPerNode));
  for (int n = 1; n <= kNodes; ++n)
    for (int i = 0; i < kRecordsPerNode; ++i)
      EXPECT_EQ((logged["\"" + Frequency(n, i) + "\" \"N" + std::to_string(n) + "\""]), 1) << Frequency(n, i);

  // Records added after the second sort may still be out of order, so one more run comes before
  // the order is checked.
  ASSERT_EQ(RunHavensort(node.path), 0);
  const std::string sorted = node.Database();
  check(sorted);
  double last = -1;
  for (size_t at = 0; at < sorted.size(); at = sorted.find("\r\n", at) + 2) {
    // Takes the text between the first two quotes. For "50.01","SEED 1" at 0 the closing quote is
    // at 6, so 6 - 0 - 1 = 5 characters are read.
    const double value = FrequencyValue(sorted.substr(at + 1, sorted.find('"', at + 1) - at - 1));
    ASSERT_GE(value, last) << sorted.substr(at, 40);
    last = value;
  }
}

}  // namespace
}  // namespace freqhaven::testing
