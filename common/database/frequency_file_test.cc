/*
 * Checks the database's readers, line counter and appender against literal bytes and against each
 * other, on a real file in a scratch directory. The same bytes go through a cursor over memory,
 * cursors over a descriptor with chosen chunk sizes, and RecordReader, and the records must match.
 * The reading helpers take the input-past-end error as the normal stop and report it through
 * `ended`. Append tests compare the file's bytes with what they should be afterwards; two of them
 * fork children, one to work under a file size limit, the other to write at the same time.
 */
#include "common/database/frequency_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>

#include "common/database/field_reader.h"
#include "common/run_error.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using Records = std::vector<FrequencyRecord>;

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches FrequencyRecord's own namespace and does not look into an unnamed one
// inside it. PrintToString escapes control bytes, so a stray CR or null shows in a failure
// message.
void PrintTo(const FrequencyRecord& r, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(r.frequency) << ", "
      << ::testing::PrintToString(r.description) << "}";
}

namespace {

// The members depend on their order: `dir_` is taken from `scratch_`, and `path_` from `dir_`.
// Nothing creates the file at `path_` up front, which the missing-file test and the first append
// of other tests rely on.
class FrequencyFileTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch_{"frequency_file_test"};
  const std::string dir_ = scratch_.path;
  const std::string path_ = dir_ + "/FREQHAVEN.DAT";
  void Write(const std::string& bytes) { testing::WriteFile(path_, bytes); }
  std::string Contents() { return testing::ReadFile(path_); }
};

// Reads records until error 62; `ended` tells whether it came.
Records ReadAll(database::ByteCursor& cursor, bool* ended) {
  Records out;
  *ended = false;
  // The bound keeps a cursor that never reports the end from hanging the test; `ended` then stays
  // false and the caller sees it.
  for (int guard = 0; guard < 100000; ++guard) {
    try {
      database::StringSink f, d;
      database::ReadField(cursor, f);
      database::ReadField(cursor, d);
      // Reached only when both fields were read, so a frequency whose description runs into the
      // end is dropped and not returned as half a record.
      out.push_back({f.text, d.text});
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
      *ended = true;
      break;
    }
  }
  return out;
}

Records ReadInMemory(const std::string& bytes, bool* ended) {
  database::ByteCursor cursor(bytes.data(), bytes.size());
  // The view sink must give the same fields as the string sink.
  database::ByteCursor again(bytes.data(), bytes.size());
  // A deque, because adding at its end leaves the strings already in it where they are; views into
  // earlier ones stay valid while both sinks add to it.
  std::deque<std::string> spill;
  Records viaViews;
  try {
    // Has no bound of its own: only the RunError at the end of the data leaves this loop.
    for (;;) {
      database::ViewSink<std::deque<std::string>> f(&spill), d(&spill);
      database::ReadField(again, f);
      database::ReadField(again, d);
      viaViews.push_back({std::string(f.Result()), std::string(d.Result())});
    }
  } catch (const RunError&) {
  }
  Records records = ReadAll(cursor, ended);
  EXPECT_EQ(viaViews, records);
  return records;
}

// The chunk is the cursor's whole buffer, so a small one forces refills in the middle of fields,
// quotes and CR LF pairs.
Records ReadStreaming(const std::string& path, size_t chunk, bool* ended) {
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  std::vector<char> buffer(chunk);
  database::ByteCursor cursor(fd, buffer.data(), chunk);
  Records records = ReadAll(cursor, ended);
  close(fd);
  return records;
}

// Reads records as the listing does: a whole written line at once where
// the chunk holds one, the field reader for anything else.
Records ReadStreamingQuick(const std::string& path, size_t chunk, bool* ended) {
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  std::vector<char> buffer(chunk);
  database::ByteCursor cursor(fd, buffer.data(), chunk);
  Records out;
  *ended = false;
  for (int guard = 0; guard < 100000; ++guard) {
    std::string_view f, d, line;
    // When this gives false, the field reader below goes on with the same cursor, so a refused
    // line must not have been consumed in part. The views are copied at once, before another read
    // can reuse the buffer.
    if (cursor.TakeWrittenLine(&f, &d, &line)) {
      out.push_back({std::string(f), std::string(d)});
      continue;
    }
    try {
      database::StringSink fs, ds;
      database::ReadField(cursor, fs);
      database::ReadField(cursor, ds);
      out.push_back({fs.text, ds.text});
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
      *ended = true;
      break;
    }
  }
  close(fd);
  return out;
}

// The records RecordReader gives as views, up to error 62.
Records ReadViews(const std::string& path, bool* ended) {
  RecordReader reader(path);
  Records out;
  *ended = false;
  for (int guard = 0; guard < 1000000; ++guard) {
    std::string_view f, d;
    try {
      reader.ReadRecordView(f, d);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
      *ended = true;
      break;
    }
    out.push_back({std::string(f), std::string(d)});
  }
  return out;
}

TEST_F(FrequencyFileTest, FieldReaderFollowsTheRules) {
  // `lines` and `records` differ on purpose, as counting knows nothing of quotes or fields. In
  // "empty line" there are three line ends, but the empty line becomes an empty frequency that
  // takes "2" as its description; "b" is then a frequency with nothing after it, which gives error
  // 62. Literals with null bytes pass their length, or the string would stop at the first null.
  struct Case {
    std::string name, bytes;
    Records records;
    bool endsShort;  // reading on past `records` fails with error 62 part way
    int64_t lines;
  } cases[] = {
      {"written layout", "\"134.5678\",\"Example Frequency Description\"\r\n",
       {{"134.5678", "Example Frequency Description"}}, false, 1},
      {"comma in quotes", "\"154.1\",\"FIRE, EMS\"\r\n", {{"154.1", "FIRE, EMS"}}, false, 1},
      {"hand-edited", "146.52, FIRE DEPT\r\n", {{"146.52", "FIRE DEPT"}}, false, 1},
      {"blanks and tabs trimmed", "\t 146.52  ,\t FIRE\tDEPT  \r\n",
       {{"146.52", "FIRE\tDEPT"}}, false, 1},
      {"spaces round quotes", "  \"1\"  ,  \"a\"  \r\n\"2\",\"b\"\r\n", {{"1", "a"}, {"2", "b"}},
       false, 2},
      {"last line without end", "\"1\",\"a\"\r\n\"2\",\"b\"", {{"1", "a"}, {"2", "b"}}, false, 2},
      {"byte 26 ends the data", "\"1\",\"a\"\r\n\x1a\"2\",\"b\"\r\n", {{"1", "a"}}, false, 1},
      {"byte 26 inside a field", "\"1\",\"ab\x1a\"\r\n", {{"1", "ab"}}, false, 1},
      {"null bytes ignored", std::string("\"1\0\",\0\"a\"\r\0\n\0\0", 14), {{"1", "a"}}, false, 1},
      {"empty line", "\"1\",\"a\"\r\n\r\n\"2\",\"b\"\r\n", {{"1", "a"}, {"", "2"}}, true, 3},
      {"line feed dropped", "146.52,FIRE\nDEPT\r\n", {{"146.52", "FIREDEPT"}}, false, 1},
      {"CR after a dropped LF", "146.52,FIRE\n\rDEPT\r\n\"2\",\"b\"\r\n",
       {{"146.52", "FIREDEPT"}, {"2", "b"}}, false, 3},
      {"leading LF", "1,\n  x\r\n", {{"1", "x"}}, false, 1},
      {"CR LF inside quotes", "\"a\r\nb\",\"c\"\r\n", {{"a\r\nb", "c"}}, false, 2},
      {"unterminated quote", "\"1\",\"abc", {{"1", "abc"}}, false, 1},
      {"text after a quote", "\"1\"x,\"a\"\r\n", {{"1", "x"}}, true, 1},
      {"quote inside a field", "\"1\",\"say \"hi\"\"\r\n", {{"1", "say "}}, true, 1},
      {"trailing blanks line", "\"1\",\"a\"\r\n   ", {{"1", "a"}}, false, 2},
      {"three fields", "\"1\",\"a\",\"x\"\r\n\"2\",\"b\"\r\n", {{"1", "a"}, {"x", "2"}}, true, 2},
      {"empty file", "", {}, false, 0},
      {"only nulls", std::string(5, '\0'), {}, false, 0},
      {"lone LF", "\"1\",\"a\"\r\n\n", {{"1", "a"}}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ended;
    EXPECT_EQ(ReadInMemory(c.bytes, &ended), c.records);
    EXPECT_TRUE(ended);
    Write(c.bytes);
    EXPECT_EQ(CountRecords(path_), c.lines);
    // With a chunk of 1 each byte needs its own refill, so CR and LF are always split; 4096 takes
    // each of these files in one read.
    for (size_t chunk : {1, 2, 3, 7, 4096}) {
      EXPECT_EQ(ReadStreaming(path_, chunk, &ended), c.records) << "chunk " << chunk;
    }
    RecordReader reader(path_);
    Records viaReader;
    // The size test matters for the `endsShort` cases: data is left after the expected records, so
    // AtEnd is still false, and one more read would throw here and not in the check below.
    while (!reader.AtEnd() && viaReader.size() < c.records.size())
      viaReader.push_back(reader.ReadRecord());
    EXPECT_EQ(viaReader, c.records);
    if (c.endsShort) {
      try {
        reader.ReadRecord();
        ADD_FAILURE() << "no error 62";
      } catch (const RunError& e) {
        EXPECT_EQ(e.number(), kInputPastEnd);
      }
    }
  }
}

// A plain reading of the count rules, byte by byte.
int64_t ObviousCount(const std::string& bytes) {
  // Nulls are dropped before lines are looked for, so CR, null, LF is still one line end.
  std::string data;
  for (char c : bytes) {
    if (c == 26) break;
    if (c != 0) data.push_back(c);
  }
  int64_t lines = 0;
  size_t i = 0, start = 0;
  for (; i < data.size(); ++i) {
    if (data[i] == '\r') {
      ++lines;
      // An LF counts only as part of the CR before it. For "a\r\n\n" the pair gives one line and
      // `start` becomes 3; the last LF is left over as data, which makes the total 2.
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines + (start < data.size() ? 1 : 0);
}

TEST_F(FrequencyFileTest, CountAndStreamAgreeWithMemoryOnRandomBytes) {
  std::mt19937 random(7);
  // Byte 26 comes last so that a modulus one smaller leaves it out: 10 of the 11 entries are drawn
  // from, except at offsets 49999, 99999 and so on, where 26 has one chance in 11. The short files
  // therefore never hold it.
  const char alphabet[] = {'"', ',', '\r', '\n', '\0', ' ', '\t', 'a', '1', '.', 26};
  for (int round = 0; round < 40; ++round) {
    // Thirty files of under 64 bytes meet many odd endings; ten of 200,000 to 299,999 bytes can
    // run past the 262,144 bytes CountRecords reads at a time.
    size_t size = round < 30 ? random() % 64 : 200000 + random() % 100000;
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
      // Byte 26 is rare so that the big files are read far.
      char c = alphabet[random() % (sizeof alphabet - (i % 50000 == 49999 ? 0 : 1))];
      bytes.push_back(c);
    }
    Write(bytes);
    ASSERT_EQ(CountRecords(path_), ObviousCount(bytes)) << "round " << round;
    bool ended1, ended2, ended3;
    const size_t chunk = 1 + random() % 9;
    const Records inMemory = ReadInMemory(bytes, &ended2);
    ASSERT_EQ(ReadStreaming(path_, chunk, &ended1), inMemory) << "round " << round;
    ASSERT_EQ(ReadStreamingQuick(path_, chunk, &ended3), inMemory) << "round " << round;
  }
}

TEST_F(FrequencyFileTest, QuickLinesReadAsTheFieldReaderOnOddLayouts) {
  // Written lines with odd ones among them, in files that run over many
  // chunks, so that lines straddle a chunk's end.
  const std::string odd[] = {
      "146.52, FIRE DEPT\r\n", "\"146.52\" , \"x\"\r\n", std::string("\"1\0\",\"a\"\r\n", 11),
      "\"1\",\"a\r\nb\"\r\n", "\"1\",\"a\"\n", "\"1\",\"a\",\"b\"\r\n", "\r\n", "\"\",\"\"\r\n",
      "\"1\",\"a\"\r\r\n", "  \"2\",\"b\"\r\n", "\"1\",\"a\"\x1a\"2\",\"after\"\r\n", "\"3\",\"c\"",
      "\"" + std::string(70, '1') + "\",\"long frequency\"\r\n", "\"1\"" + std::string(70, ' ') + ",\"x\"\r\n"};
  std::mt19937 random(3);
  for (int round = 0; round < 12; ++round) {
    std::string bytes;
    while (bytes.size() < 300000) {
      // About one line in 50 is odd. Those with three fields, or with no line end, shift how later
      // fields pair up, so the readers must also agree from the middle of a line. The one with
      // byte 26 ends the data, so a round compares records up to the first such line.
      if (random() % 50 == 0) {
        bytes += odd[random() % std::size(odd)];
      } else {
        WriteRecord(bytes, std::to_string(random() % 900) + "." + std::to_string(random() % 10000),
                    std::string(random() % 90, 'd'));
      }
    }
    Write(bytes);
    bool ended1, ended2, ended3;
    const Records inMemory = ReadInMemory(bytes, &ended1);
    ASSERT_EQ(ReadViews(path_, &ended2), inMemory) << "round " << round;
    // The longest written line here is 104 bytes (8 of frequency, 89 of description, 7 of
    // punctuation), so these chunks hold many whole lines and still cut some at their ends.
    ASSERT_EQ(ReadStreamingQuick(path_, 1000 + random() % 5000, &ended3), inMemory) << "round " << round;
    EXPECT_TRUE(ended1 && ended2 && ended3);
  }
}

TEST_F(FrequencyFileTest, MissingFileIsErrorFiftyThree) {
  // The unary plus turns each lambda into a plain function pointer; without it the two have
  // different types and the list cannot be deduced.
  for (auto operation : {+[](const std::string& p) { CountRecords(p); },
                         +[](const std::string& p) { RecordReader reader(p); }}) {
    try {
      operation(path_);
      ADD_FAILURE();
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kFileNotFound);
    }
  }
}

TEST_F(FrequencyFileTest, AppendWritesOneWholeLine) {
  AppendRecord(path_, {"134.5678", "Example Frequency Description"});
  EXPECT_EQ(Contents(), "\"134.5678\",\"Example Frequency Description\"\r\n");
  // 8 bytes of frequency, 29 of description and 7 for the four quotes, the comma and CR LF.
  EXPECT_EQ(Contents().size(), 44u);
  AppendRecord(path_, {"154.1", "FIRE, EMS"});
  RecordReader reader(path_);
  reader.ReadRecord();
  EXPECT_EQ(reader.ReadRecord(), (FrequencyRecord{"154.1", "FIRE, EMS"}));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(CountRecords(path_), 2);
}

TEST_F(FrequencyFileTest, AppendMakesTheNewRecordReadable) {
  // Trailing marks and nulls are cut off first, then a line end is added if the last line lacks
  // one. A bare CR already ends a line, so the fifth case gets no extra CR LF. The call passes no
  // watch, so each append examines its file from the start.
  struct Case {
    std::string before, after;
  } cases[] = {
      {"\"1\",\"a\"\r\n\x1a", "\"1\",\"a\"\r\n\"2\",\"b\"\r\n"},
      {"\"1\",\"a\"\r\n\x1a\x1a", "\"1\",\"a\"\r\n\"2\",\"b\"\r\n"},
      {"\"1\",\"a\"", "\"1\",\"a\"\r\n\"2\",\"b\"\r\n"},
      {"\"1\",\"a\"\x1a", "\"1\",\"a\"\r\n\"2\",\"b\"\r\n"},
      {"\"1\",\"a\"\r", "\"1\",\"a\"\r\"2\",\"b\"\r\n"},
      {std::string("\"1\",\"a\"\r\n\x1a\0\x1a\0", 13), "\"1\",\"a\"\r\n\"2\",\"b\"\r\n"},
      {"", "\"2\",\"b\"\r\n"},
  };
  for (const Case& c : cases) {
    Write(c.before);
    EXPECT_EQ(AppendRecord(path_, {"2", "b"}), AppendResult::kAppended);
    EXPECT_EQ(Contents(), c.after);
  }
}

// A mark with more after it would hide the record from every reader, and a
// full file stays full: either way the file is left byte for byte.
TEST_F(FrequencyFileTest, AnAppendReadersCouldNotSeeOrPastTheCeilingWritesNothing) {
  const std::string hidden = "\"1\",\"a\"\r\n\x1a\"9\",\"junk\"\r\n";
  Write(hidden);
  AppendWatch watch;
  EXPECT_EQ(AppendRecord(path_, {"2", "b"}, {}, &watch), AppendResult::kEndMarkInside);
  // The first line is 7 bytes plus CR LF, offsets 0 to 8, so the mark is at 9.
  EXPECT_EQ(watch.markOffset, 9);
  EXPECT_EQ(Contents(), hidden);
  // The session's count has read the file already: the append starts at the mark.
  AppendWatch counted;
  EXPECT_EQ(CountRecords(path_, &counted), 1);
  EXPECT_EQ(counted.markFreeBytes, 9);
  EXPECT_EQ(AppendRecord(path_, {"2", "b"}, {}, &counted), AppendResult::kEndMarkInside);
  EXPECT_EQ(Contents(), hidden);

  const std::string one = "\"1\",\"a\"\r\n";
  Write(one);
  // The file has 9 bytes and the ceiling is 18. The line for "bb" is 10 bytes and would make 19,
  // so it is refused; the one for "b" is 9 and fills the file to exactly 18, which is allowed.
  // Assigning a new watch also clears what the old one knew of the earlier contents.
  watch = AppendWatch{.mostBytes = static_cast<int64_t>(one.size()) + 9};
  EXPECT_EQ(AppendRecord(path_, {"2", "bb"}, {}, &watch), AppendResult::kPastCeiling);
  EXPECT_EQ(Contents(), one);
  EXPECT_EQ(AppendRecord(path_, {"2", "b"}, {}, &watch), AppendResult::kAppended);
  EXPECT_EQ(Contents(), one + "\"2\",\"b\"\r\n");

  // What another program wrote since the last append is looked at too.
  watch.mostBytes = -1;
  // The temporary stream is flushed and closed at the end of this statement, so the bytes are in
  // the file before the next append looks. That append resumes at 18, where the last one ended,
  // and finds the mark right there.
  std::ofstream(path_, std::ios::binary | std::ios::app) << "\x1a\"3\",\"c\"\r\n";
  EXPECT_EQ(AppendRecord(path_, {"4", "d"}, {}, &watch), AppendResult::kEndMarkInside);
  EXPECT_EQ(watch.markOffset, 18);
}

TEST_F(FrequencyFileTest, FieldsTheFormatCannotHoldAreRefused) {
  Write("\"1\",\"a\"\r\n");
  // AppendRecord checks the fields before it opens or locks anything, so the file cannot have
  // changed.
  for (FrequencyRecord bad : {FrequencyRecord{"1\"", "a"}, FrequencyRecord{"1", "a\rb"},
                              FrequencyRecord{"1", "a\nb"}}) {
    try {
      AppendRecord(path_, bad);
      ADD_FAILURE();
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kIllegalFunctionCall);
    }
  }
  EXPECT_EQ(Contents(), "\"1\",\"a\"\r\n");
}

TEST_F(FrequencyFileTest, DiskFullLeavesNoTornLine) {
  const std::string before = "\"1\",\"a\"\r\n";
  // The new line takes 113 bytes. With no room the first write fails outright; with 1 or 10 bytes
  // of room a part is written first and has to be cut off again.
  for (size_t room : {0, 1, 10}) {
    Write(before);
    // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
    // privilege, so it is set in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal kills the process that writes past the limit; ignored, it lets the
      // write fail with an error that AppendRecord can handle.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{before.size() + room, before.size() + room};
      setrlimit(RLIMIT_FSIZE, &limit);
      try {
        AppendRecord(path_, {"146.52", std::string(100, 'x')});
      } catch (const RunError& e) {
        // The exit status carries the error number to the parent, with 0 for an append that went
        // through. _exit skips the exit handlers and buffered output copied from the parent.
        _exit(e.number());
      }
      _exit(0);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kDiskFull) << "room " << room;
    EXPECT_EQ(Contents(), before) << "room " << room;
  }
}

TEST_F(FrequencyFileTest, ConcurrentAppendsLoseAndTearNothing) {
  constexpr int kWriters = 4, kEach = 250;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kEach; ++i)
        AppendRecord(path_, {std::to_string(w) + "." + std::to_string(i), std::string(300, 'a' + w)});
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Must stop the test on a mismatch, since the loop below reads exactly this many records.
  ASSERT_EQ(CountRecords(path_), kWriters * kEach);
  RecordReader reader(path_);
  // The next number expected from each writer. Writers may interleave in any way, but each
  // finishes one append before it starts another, so its own numbers must come in order without
  // gaps or repeats.
  std::vector<int> next(kWriters, 0);
  for (int n = 0; n < kWriters * kEach; ++n) {
    FrequencyRecord r = reader.ReadRecord();
    // Takes the writer from a single digit, so `kWriters` must not go above 10.
    int w = r.frequency[0] - '0';
    ASSERT_EQ(r.frequency, std::to_string(w) + "." + std::to_string(next[w]++));
    ASSERT_EQ(r.description, std::string(300, 'a' + w));
  }
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace freqhaven
