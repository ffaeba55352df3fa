// havensort run as the sysop runs it: the built program, in a directory of
// its own, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/database/frequency_file.h"
#include "common/file_lock.h"
#include "common/title_picture.h"
#include "tests/support/held_lock.h"
#include "tests/support/sanitizer.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using testing::ReadFile;
using testing::WithLine;

// Runs the built program against a database written into a scratch directory, then checks what it
// leaves behind: exit status, both output streams and the bytes of the file. Most cases go through
// the fixture, where Write puts down the input and Sort starts a run and waits for it under a time
// guard. Expected output comes in two lengths: a run refused while the database is opened or read
// shows the title alone, and a finished one adds the count and the notice. The other tests start
// processes themselves, to signal a waiting run, to give it a terminal or to append records while
// it sorts.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The status is the exit code, 128 for a run that a signal ended, or -1 for one the guard had to
// kill. A test can so tell a reported error, which is 1, from a crash or a hang.
struct SortRun {
  int status;
  std::string out, err;
};

// The framework builds a new fixture for each test, so no test sees the files of another.
class HavensortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("FREQHAVEN_BUILD_DIR");
    // Building a std::string from a null pointer is undefined, so this must stop SetUp before the
    // next line. A fatal failure here also keeps the test body from running.
    ASSERT_NE(build, nullptr);
    program_ = std::string(build) + "/maint/havensort";
    // The database gets a directory below the scratch root, and the captured output goes to the
    // root itself. What is found in dir_ after a run therefore comes from the test or from
    // havensort, which the checks for leftover files rely on.
    dir_ = root_ + "/bbs";
    mkdir(dir_.c_str(), 0755);
    path_ = dir_ + "/FREQHAVEN.DAT";
  }

  void Write(const std::string& bytes, const std::string& name = "FREQHAVEN.DAT") {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a run starts. Binary mode keeps CR LF as given, and opening truncates what an earlier case
    // wrote.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  // Starts havensort in the directory with output to files; `limit` is a
  // file-size limit in bytes for the run (0: none).
  pid_t Start(rlim_t limit = 0) {
    return testing::Spawn({.argv = {program_},
                           .workDir = dir_,
                           .in = testing::kInherit,
                           .outFile = root_ + "/out",
                           .errFile = root_ + "/err",
                           .fileSizeLimit = limit});
  }
  // Runs it to its end; a run still going after `guardMs` is killed and
  // has the status -1.
  SortRun Sort(rlim_t limit = 0, int guardMs = 60000) {
    const int status = testing::WaitGuarded(Start(limit), guardMs);
    return {status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128, ReadFile(root_ + "/out"),
            ReadFile(root_ + "/err")};
  }

  testing::ScratchDirectory scratch_{"havensort_test"};
  // Members are initialised in the order they are declared, so scratch_ must stay above root_,
  // which copies its path. The other strings are empty until SetUp fills them.
  std::string program_, root_ = scratch_.path, dir_, path_;
};

// The title as it reads when output goes to a file: UTF-8 text without a single escape sequence.
// The banner rows are held in code page 437 and converted here.
std::string ExpectedTitle() {
  std::string text;
  for (const std::string& row : BannerRows()) text += Utf8FromCp437(row) + "\n";
  text +=
      "\n\n"
      "                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗\n"
      "                     ║ O N │  ██▀██    ██▀██  │R ■■■■■■■■■║\n"
      "                     ║ ┌█┐ │  ██▄██    ██▄██  ├──┼┼┼┼┼┼┼┼┼╢\n"
      "          ┌─────────┐║ │█│ │  TUNER   SQUELCH │L ■■■■■■■■■║┌─────────┐\n"
      "          │░░░░░░░░░│║ │││ ├──────────┬───────┴──┴┴┴┴┴┴┴┴┴╢│░░░░░░░░░│\n"
      "          │░░░░░░░░░├╢ │││ │▒▒▒ ▒▒ ▒▒▒│┌─┐┌─┐ ┌─┐┌─┐┌─┐┌─┐╟┤░░░░░░░░░│\n"
      "          │░░░░░░░░░│║ └─┘ ├──────────┤ ─┤│ │ ├─┐┌─┘└─┐│ │║│░░░░░░░░░│\n"
      "          │░░░░░░░░░│║ OFF │▒▒▒ ▒▒ ▒▒▒│└─┘└─┘∙└─┘└─┘└─┘└─┘║│░░░░░░░░░│\n"
      "          └─────────┘╚═════╧══════════╧═══════════════════╝└─────────┘\n"
      "             Where users can swap scanning frequencies with ease...\n"
      "\n\n\n";
  return text;
}

std::string ExpectedOutput(int count) {
  // The program joins the number straight to "Currently", so the space before it comes from the
  // number's own text; here it is written out. The last empty line is printed only after the file
  // has been replaced.
  return ExpectedTitle() + "                    Currently " + std::to_string(count) +
         " frequencies stored online\n"
         "\n"
         "                    Now sorting the database - please wait\n"
         "\n";
}

TEST_F(HavensortTest, RewritesInOrderOfValueByteForByte) {
  // Each case gives the file before and after, and the number of records reported. In the case of
  // equal values, 146.52, 146.520 and "146.52 FIRE" all count as 146.52, so 100 moves to the front
  // and the three keep their order. UNKNOWN counts as 0 and stays behind "0", after -5. The
  // hand-edited line comes back with quotes and without the blank after its comma, and the
  // end-of-file mark is dropped.
  struct Case {
    const char* name;
    std::string before, after;
    int count;
  } cases[] = {
      {"empty file", "", "", 0},
      {"already sorted", "\"121.5\",\"Guard\"\r\n\"146.52\",\"Calling\"\r\n",
       "\"121.5\",\"Guard\"\r\n\"146.52\",\"Calling\"\r\n", 2},
      {"hand-edited line", "\"162.55\",\"WX\"\r\n146.52, FIRE DEPT\r\n",
       "\"146.52\",\"FIRE DEPT\"\r\n\"162.55\",\"WX\"\r\n", 2},
      {"equal values keep their order",
       "\"146.52\",\"second\"\r\n\"146.520\",\"third\"\r\n\"100\",\"x\"\r\n\"146.52 FIRE\",\"4\"\r\n",
       "\"100\",\"x\"\r\n\"146.52\",\"second\"\r\n\"146.520\",\"third\"\r\n\"146.52 FIRE\",\"4\"\r\n",
       4},
      {"texts without a number",
       "\"27.185\",\"CB\"\r\n\"0\",\"zero\"\r\n\"UNKNOWN\",\"?\"\r\n\"-5\",\"minus\"\r\n",
       "\"-5\",\"minus\"\r\n\"0\",\"zero\"\r\n\"UNKNOWN\",\"?\"\r\n\"27.185\",\"CB\"\r\n", 4},
      {"added records move to their place",
       "\"52.525\",\"6m\"\r\n\"146.52\",\"2m\"\r\n\"446.0\",\"70cm\"\r\n\"144.2\",\"SSB\"\r\n",
       "\"52.525\",\"6m\"\r\n\"144.2\",\"SSB\"\r\n\"146.52\",\"2m\"\r\n\"446.0\",\"70cm\"\r\n", 4},
      {"last line without end, mark after it", "\"2\",\"b\"\r\n\"1\",\"a\"\x1a\r\n",
       "\"1\",\"a\"\r\n\"2\",\"b\"\r\n", 2},
      {"commas in quotes", "\"2\",\"FIRE, EMS\"\r\n\"1\",\"a\"\r\n",
       "\"1\",\"a\"\r\n\"2\",\"FIRE, EMS\"\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.before);
    SortRun run = Sort();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ExpectedOutput(c.count));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(path_), c.after);
  }
}

TEST_F(HavensortTest, ABigFileIsSortedInAtMostHalfAsMuchMemoryAgain) {
  // A million records: the sort's second copy of its words is room the
  // file's own pages must make while it runs, or the peak passes one and a
  // half times the file. The child's peak counts the memory it had before
  // it became havensort: the test's own is given back first.
  constexpr int kRecords = 1000000;
  size_t size;
  {
    std::string before;
    std::vector<std::pair<int, std::pair<size_t, size_t>>> lines;  // kHz, where in `before`
    lines.reserve(kRecords);
    uint32_t seed = 12345;
    for (int i = 0; i < kRecords; ++i) {
      seed = seed * 1664525 + 1013904223;
      const int khz = 25000 + static_cast<int>(seed % 1275000);
      char line[64];
      const int length = std::snprintf(line, sizeof line, "\"%d.%03d\",\"Channel %07d\"\r\n", khz / 1000,
                                       khz % 1000, i);
      lines.push_back({khz, {before.size(), static_cast<size_t>(length)}});
      before.append(line, length);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string after;
    after.reserve(before.size());
    for (const auto& line : lines) after.append(before, line.second.first, line.second.second);
    Write(before);
    Write(after, "expected");
    size = before.size();
  }
  SortRun run = Sort();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(path_) == ReadFile(dir_ + "/expected"));
  // Under AddressSanitizer the memory is the sanitizer's: the sort is still checked.
#ifndef FREQHAVEN_ASAN
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  const double peak = static_cast<double>(children.ru_maxrss) * 1024;
  EXPECT_LE(peak, 1.5 * static_cast<double>(size)) << "peak " << children.ru_maxrss << " KiB for a file of "
                                                     << size << " bytes";
#endif
}

TEST_F(HavensortTest, FindsTheFileInAnyCaseAndKeepsItsNameAndMode) {
  Write("\"2\",\"b\"\r\n\"1\",\"a\"\r\n", "freqhaven.dat");
  // This has the form of a temporary file left by a run that was stopped; the next run has to
  // clear it away.
  Write("stale", ".FREQHAVEN.DAT.havensort-abc123");
  chmod((dir_ + "/freqhaven.dat").c_str(), 0640);
  SortRun run = Sort();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_ + "/freqhaven.dat"), "\"1\",\"a\"\r\n\"2\",\"b\"\r\n");
  // The rewrite must land on the name that was found, not create a second database under the
  // upper-case name.
  EXPECT_FALSE(Exists(path_));
  EXPECT_FALSE(Exists(dir_ + "/.FREQHAVEN.DAT.havensort-abc123"));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/freqhaven.dat").c_str(), &st), 0);
  // The mask drops the file-type bits, leaving the permissions to compare. The new file is a
  // different one, so 0640 is there only if it was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(HavensortTest, ErrorsStopWithTheReportAndLeaveTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string report;
  } cases[] = {
      {"empty line", "\"1\",\"a\"\r\n\r\n\"2\",\"b\"\r\n",
       "Input past end of file (error 62): FREQHAVEN.DAT line 2 does not hold two fields; the "
       "file was left as it was\n"},
      {"one field on a line", "\"1\",\"a\"\r\n\"2\"\r\n\"3\",\"c\"\r\n",
       "Input past end of file (error 62): FREQHAVEN.DAT line 2 does not hold two fields; the "
       "file was left as it was\n"},
      {"quotes round a word", "\"1\",\"a\"\r\n\"2\",\"say \"hi\"\"\r\n",
       "Bad file format (error 90): FREQHAVEN.DAT line 2 does not hold two fields; the file "
       "was left as it was\n"},
      {"three fields", "\"3\",\"c\"\r\n\"1\",\"a\",\"extra\"\r\n\"2\",\"b\"\r\n",
       "Bad file format (error 90): FREQHAVEN.DAT line 2 does not hold two fields; the file "
       "was left as it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.bytes);
    SortRun run = Sort();
    EXPECT_NE(run.status, 0);
    // The title is flushed before the database is opened, and the count is printed only once the
    // records have been read, so a refused file shows nothing more.
    EXPECT_EQ(run.out, ExpectedTitle());
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(ReadFile(path_), c.bytes);
  }

  unlink(path_.c_str());
  SortRun run = Sort();
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, ExpectedTitle());
  EXPECT_EQ(run.err, "File not found (error 53): FREQHAVEN.DAT\n");
  // A run on a missing database must not create an empty one.
  EXPECT_FALSE(Exists(path_));
}

// What is no regular file in the database's place is refused as a missing
// file is, at once: a FIFO would block the open until a writer came, and
// /dev/zero be read without end.
TEST_F(HavensortTest, RefusesWhatIsNoRegularFileAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"/dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the object of the case before. For the symbolic link this removes the link, not the
    // device it points to.
    std::filesystem::remove_all(path_);
    c.make(path_);
    // A guard, not a measure: a run that blocks is killed after it.
    SortRun run = Sort(0, 2000);
    ASSERT_NE(run.status, -1) << "havensort was still running";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, ExpectedTitle());
    EXPECT_EQ(run.err, "File not found (error 53): FREQHAVEN.DAT: not a regular file\n");
    // Shows that the run did not put a regular file in the object's place.
    EXPECT_FALSE(std::filesystem::is_regular_file(path_));
  }
  std::filesystem::remove_all(path_);
  // With the object itself removed, whatever is still listed was left by one of the runs.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) ADD_FAILURE() << "left behind: " << entry.path();
}

// The larger value comes first, so a sort that went through would change these bytes. Comparing
// with them afterwards proves that the file was not rewritten.
const std::string kUnsorted = "\"146.52\",\"Calling\"\r\n\"121.5\",\"Guard\"\r\n";

// A door or another run stopped while it holds the database's lock: the
// wait for it ends after its bound with a report, the file as it was.
TEST_F(HavensortTest, ALockHeldElsewhereEndsTheRunAfterItsBound) {
  Write(kUnsorted);
  testing::HeldLock held(path_);
  // The guard lies 15 seconds beyond the program's own bound, so that the program gives up first
  // and its report can be read.
  SortRun run = Sort(0, kLockWaitMs + 15000);
  ASSERT_NE(run.status, -1) << "havensort was still waiting for the lock";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, ExpectedTitle());
  EXPECT_EQ(run.err,
            "Permission denied (error 70): FREQHAVEN.DAT stayed locked by another program (a door adding a "
            "record, or another havensort) for 30 seconds; the file was left as it was\n");
  EXPECT_EQ(ReadFile(path_), kUnsorted);
  held.Release();
  EXPECT_EQ(Sort().status, 0) << "the lock let go";
}

// ... and SIGINT or SIGTERM ends the wait at once, as anywhere in a run.
TEST_F(HavensortTest, SigintAndSigtermEndTheWaitForTheLock) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Write(kUnsorted);
    testing::HeldLock held(path_);
    // As a sysop's shell starts it: the signals in their default ways, not
    // ignored as a background job of the test's runner might have them.
    struct sigaction defaults {}, saved {};
    // An ignored signal stays ignored across exec, so the default has to be in force at the moment
    // the child is started. The runner's own setting is put back directly afterwards.
    defaults.sa_handler = SIG_DFL;
    sigaction(signal, &defaults, &saved);
    const pid_t child = Start();
    sigaction(signal, &saved, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // With WNOHANG a result of 0 means the child is still running. Half a second after the start,
    // that means it is waiting for the lock.
    ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "havensort did not wait for the lock";
    kill(child, signal);
    const int status = testing::WaitGuarded(child, 2000);
    ASSERT_NE(status, -1) << "still waiting for the lock 2 s after the signal";
    // The run must die of the signal itself; catching it and exiting with a code would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadFile(path_), kUnsorted);
  }
}

// A field that runs over its line, or holds what its line could not hold
// written back, is refused at its line, whichever way havensort reads the
// file: the quick way takes a file of written lines only, so each fault is
// tried in such a file and again with its first line hand-edited without
// quotes, which sends the whole file the general way.
TEST_F(HavensortTest, RefusesAFieldThatRunsOverItsLineOnEitherPath) {
  const char* source = std::getenv("FREQHAVEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string example = ReadFile(std::string(source) + "/examples/FREQHAVEN.DAT");
  ASSERT_EQ(CountRecords(std::string(source) + "/examples/FREQHAVEN.DAT"), 40);
  std::string big;
  for (int i = 200000; i > 0; --i) WriteRecord(big, {std::to_string(i), "description"});
  const std::string outOfStep = " does not hold two fields; the file was left as it was\n";
  const std::string inField =
      " holds a line end or a double quote inside a field; the file was left as it was\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string report;
  } cases[] = {
      {"a missing closing quote", WithLine(example, 10, "\"144.200\",\"2m SSB calling", "\r\n"),
       "Input past end of file (error 62): FREQHAVEN.DAT line 10" + outOfStep},
      {"a CR inside quotes", WithLine(example, 7, "\"27.185\",\"CB channel 19\r(highway)\"", "\r\n"),
       "Input past end of file (error 62): FREQHAVEN.DAT line 7" + outOfStep},
      {"a line feed inside quotes",
       WithLine(example, 33, "\"223.500\",\"1.25m FM national\nsimplex calling\"", "\r\n"),
       "Input past end of file (error 62): FREQHAVEN.DAT line 33" + inField},
      {"a line feed inside quotes far into a big file",
       WithLine(big, 123457, "\"76544\",\"descr\niption\"", "\r\n"),
       "Input past end of file (error 62): FREQHAVEN.DAT line 123457" + inField},
  };
  for (const Case& c : cases) {
    for (bool general : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (general ? ", the general way" : ", the quick way"));
      std::string bytes = c.bytes;
      if (general) {
        const size_t firstEnd = bytes.find("\r\n");
        bytes.erase(std::remove(bytes.begin(), bytes.begin() + firstEnd, '"'), bytes.begin() + firstEnd);
        ASSERT_EQ(bytes.find("\r\n"), firstEnd - 4) << "the first line lost its quotes";
      }
      Write(bytes);
      SortRun run = Sort();
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, ExpectedTitle());
      EXPECT_EQ(run.err, c.report);
      // EXPECT_EQ would print both texts on a failure, and the big file has 200000 lines.
      EXPECT_TRUE(ReadFile(path_) == bytes) << "the file was changed";
    }
  }
}

// A double quote in a hand-edited field would be written inside the quotes
// of its record, where it ends the field early: such a file is refused too.
TEST_F(HavensortTest, RefusesADoubleQuoteInAFieldWithoutQuotes) {
  const std::string bytes = "\"162.55\",\"WX1\"\r\n146.52, Joe's \"big\" repeater\r\n";
  Write(bytes);
  SortRun run = Sort();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Input past end of file (error 62): FREQHAVEN.DAT line 2 holds a line end or a double "
            "quote inside a field; the file was left as it was\n");
  EXPECT_EQ(ReadFile(path_), bytes);
}

TEST_F(HavensortTest, AFailedRewriteLeavesTheOldFileWhole) {
  std::string before;
  for (int i = 3000; i > 0; --i) WriteRecord(before, {std::to_string(i), "description"});
  Write(before);
  // The records come to about 65 KB, so half of that stops the rewrite midway. The limit holds for
  // the captured output too, but that is far smaller. As the program ignores SIGXFSZ, the write
  // fails with an error it can report, and the run is not killed.
  SortRun run = Sort(before.size() / 2);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.err.substr(0, 25), "Disk full (error 61): FRE");
  EXPECT_EQ(ReadFile(path_), before);
  // The temporary file's name begins with a dot, which ls shows only with -A. The command succeeds
  // when grep finds such a name, so success here is the failure.
  EXPECT_EQ(std::system(("ls -A '" + dir_ + "' | grep -q havensort").c_str()) == 0, false);
}

TEST_F(HavensortTest, OnATerminalItClearsAndColours) {
  Write("\"1\",\"a\"\r\n");
  int master;
  // The child gets the new terminal as its standard streams, so isatty holds in the program and it
  // uses colours.
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    execl(program_.c_str(), "havensort", nullptr);
    // Reached only when exec fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process.
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    ssize_t n = read(master, buffer, sizeof buffer);
    // Once the child has closed its side, read on the master fails or returns nothing, and that
    // ends the loop. The ten seconds of the poll are for a child that falls silent.
    if (n <= 0) break;
    out.append(buffer, n);
  }
  close(master);
  int status;
  waitpid(child, &status, 0);
  // Colour numbers are in ANSI order: 12 is bright blue, 17 blinking red.
  EXPECT_EQ(out.rfind("\x1b[2J\x1b[H\x1b[0;34;1m   ", 0), 0u);
  EXPECT_NE(out.find("\x1b[0;32m■■■\x1b[0;33;1m■■■\x1b[0;31;5m■■■\x1b[0;30;1m║"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[0;34;1m▒▒▒\x1b[0;32;1m ▒▒\x1b[0;33m ▒▒▒"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;36m                    Currently 1 frequencies"), std::string::npos);
  // The last six bytes are a line end of two and a colour reset of four, so the sysop's shell does
  // not go on in the program's colour.
  EXPECT_EQ(out.substr(out.size() - 6), "\r\n\x1b[0m");
}

TEST_F(HavensortTest, AppendsDuringRewritesAreNeverLost) {
  std::string before;
  for (int i = 100000; i > 0; --i) WriteRecord(before, {std::to_string(i), "initial record"});
  Write(before);
  constexpr int kWriters = 3, kEach = 150;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kEach; ++i) {
        // Each writer has a thousand values to itself and uses 150, so none repeats: writer 1 at
        // step 5 adds 201005. All lie above the initial 100000, so in sorted order they follow
        // those, writer by writer.
        AppendRecord(path_, {std::to_string(200000 + w * 1000 + i), "added"});
        usleep(1000);
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  // These runs replace the file while the writers append. A record added to a file that has just
  // been replaced would be gone, and the count below would come out short.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Sort().status, 0);
  for (pid_t child : writers) {
    int status;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Records may have been added after the fourth sort. This one starts when the writers have
  // ended, so the reading below can expect full order.
  EXPECT_EQ(Sort().status, 0);
  // Sorted, every initial and every added record present once.
  RecordReader reader(path_);
  // 100000 initial records and 3 times 150 added ones make 100450. Reading them in order and then
  // finding the end rules out lost and doubled records alike.
  ASSERT_EQ(CountRecords(path_), 100000 + kWriters * kEach);
  for (int i = 1; i <= 100000; ++i) ASSERT_EQ(reader.ReadRecord().frequency, std::to_string(i));
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; ++i)
      ASSERT_EQ(reader.ReadRecord(),
                (FrequencyRecord{std::to_string(200000 + w * 1000 + i), "added"}));
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace freqhaven
