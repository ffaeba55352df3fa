// The packed way held against the general reader and the bounded bubble
// sort's order: the same sorted bytes on any file it takes, and files it
// must not take left to the general reader.
#include "maint/packed_order.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
#include <random>

#include "common/database/frequency_file.h"
#include "maint/background_flush.h"
#include "maint/packed_output.h"
#include "maint/record_table.h"
#include "maint/record_table_test_support.h"
#include "tests/support/test_files.h"

namespace freqhaven {
namespace {

using testing::ReadAllRecords;
using testing::SortedOrder;

// The file sorted the plain way: the general reader's records in the
// order of the bubble sort (SortedOrder is held to it elsewhere).
std::string SortedThePlainWay(const std::string& data) {
  std::deque<std::string> spill;
  std::vector<RecordView> records =
      ReadAllRecords(data, CountLinesInMemory(data), spill, "FREQHAVEN.DAT");
  std::string out;
  for (uint32_t i : SortedOrder(records)) WriteRecord(out, records[i].frequency, records[i].description);
  return out;
}

// Sorted the packed way, and written out as havensort writes it: both the
// lines in sorted order and the file the writer's threads make of them.
std::string SortedThePackedWay(const std::string& data, bool* taken, bool* exact = nullptr) {
  PackedOrder order;
  *taken = order.Take(data);
  if (!*taken) return {};
  if (exact) *exact = order.exactKeys();
  EXPECT_EQ(static_cast<int64_t>(order.size()), CountLinesInMemory(data));
  order.Sort();
  std::string lines;
  order.ForEachLine(0, order.size(), [&](std::string_view line) { lines.append(line); });
  testing::ScratchDirectory scratch("packed-order");
  const std::string path = scratch.File("sorted");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  WritePackedInOrder(fd, order, path);
  ::close(fd);
  EXPECT_TRUE(testing::ReadFile(path) == lines) << "the written file differs from the lines";
  return lines;
}

std::string Database(size_t records, uint32_t seed, const std::vector<std::string>& texts) {
  std::mt19937 random(seed);
  std::string data;
  for (size_t i = 0; i < records; ++i) {
    std::string frequency = random() % 4 ? std::to_string(random() % 900) + "." +
                                               std::to_string(random() % 10000)
                                         : texts[random() % texts.size()];
    WriteRecord(data, frequency, "record " + std::to_string(i));
  }
  return data;
}

TEST(PackedOrderTest, SortsAsThePlainWayOnEveryFileItTakes) {
  // Texts whose values tie, differ only in their last bits (below what a
  // packed word keeps of the key), or are read the long way.
  const std::vector<std::string> texts = {
      "146.52", "146.520", "146.52000000000002", "146.51999999999998", " 146.52", "146.52 FIRE",
      "UNKNOWN", "", "0", "-0", "-5", "1E2", "&H64", "100", "0.0", "1E400", "-1E400", "  .5",
      "5D-1", "146,52", "99.9999", "100.0001", "12345678901234567890"};
  struct Case {
    const char* name;
    size_t records;
    uint32_t seed;
  } cases[] = {{"one record", 1, 1}, {"small", 300, 2}, {"threads' worth", 250000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = Database(c.records, c.seed, texts);
    bool taken = false;
    const std::string packed = SortedThePackedWay(data, &taken);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(packed == SortedThePlainWay(data));
  }
  // Every record of one value: one long tie.
  std::string same;
  for (int i = 0; i < 5000; ++i) WriteRecord(same, i % 2 ? "146.52" : "146.520", std::to_string(i));
  bool taken = false;
  EXPECT_EQ(SortedThePackedWay(same, &taken), same);
}

TEST(PackedOrderTest, WholeNumberKeysSortAsTheValuesDo) {
  // Texts whose values all have a whole number of millionths: the words
  // hold those numbers, and no record is put in order by its text again.
  // Leading zeros, places to spare, a sign, values read the long way, the
  // finest and the longest decimals taken, equal values written apart.
  const std::vector<std::string> exact = {
      "146.52", "146.520", "146.5200000", "000146.52", " 146.52", "146.52 FIRE", "UNKNOWN", "",
      "0", "-0", "-0.0", "-5", "-5.000001", "1E2", "&H64", "100", "0.0", ".5", "5.", "  .5", "5D-1",
      "146,52", "99.9999", "100.0001", "0.000001", "-0.000001", "462.5625", "851.00625",
      "1234.56000000000", "9999.999999", "9999.999998", "-9999.999999",
      "146.52000000000002"};  // the double nearest to it is 146.52's
  // Any one of these has no such number: the file goes the other way.
  const std::vector<std::string> inexact = {"146.5200001", "146.51999999999998", "0.0000001",
                                            "1E400", "99999999999"};
  for (size_t records : {size_t{400}, size_t{250000}}) {
    SCOPED_TRACE(records);
    const std::string data = Database(records, 6, exact);
    bool taken = false, whole = false;
    EXPECT_TRUE(SortedThePackedWay(data, &taken, &whole) == SortedThePlainWay(data));
    EXPECT_TRUE(taken);
    EXPECT_TRUE(whole);
    for (const std::string& text : inexact) {
      SCOPED_TRACE(text);
      std::string odd = data;
      WriteRecord(odd, text, "odd");
      odd += data.substr(0, data.find("\r\n", data.size() / 3) + 2);
      EXPECT_TRUE(SortedThePackedWay(odd, &taken, &whole) == SortedThePlainWay(odd));
      EXPECT_TRUE(taken);
      EXPECT_FALSE(whole);
    }
  }
}

TEST(PackedOrderTest, AFileMostlyInOrderIsWrittenFromItsOwnBytes) {
  // Sorted once, then records added at the end, as the door adds them:
  // long runs of lines are written straight from the old file, the added
  // ones between them, from several threads.
  const std::string data = Database(250000, 7, {"146.52", "UNKNOWN"});
  bool taken = false;
  const std::string sorted = SortedThePackedWay(data, &taken);
  ASSERT_TRUE(taken);
  EXPECT_EQ(SortedThePackedWay(sorted, &taken), sorted);
  std::string added = sorted;
  for (int i = 0; i < 300; ++i) WriteRecord(added, std::to_string(i * 3) + ".5", "added " + std::to_string(i));
  EXPECT_TRUE(SortedThePackedWay(added, &taken) == SortedThePlainWay(added));
}

TEST(PackedOrderTest, TheWriterHandsItsFinishedStretchesToTheDiskAsItGoes) {
  // Two background flushes' worth of records: the first one's bytes are on
  // the disk without a closing fsync. A file of the same bytes written
  // beside it without one shows that no sync of the whole system did it.
  std::string data;
  for (uint32_t seed = 1; data.size() < 2 * BackgroundFlush::kFlushEvery + (1 << 20); ++seed)
    data += Database(200000, seed, {"146.52"});
  PackedOrder order;
  ASSERT_TRUE(order.Take(data));
  order.Sort();
  const uint64_t done = BackgroundFlush::kFlushEvery;
  std::string seen;
  for (int attempt = 0; attempt < 5; ++attempt) {
    testing::ScratchDirectory scratch("packed-flush");
    const int plain = ::open(scratch.File("plain").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int fd = ::open(scratch.File("sorted").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int device = ::open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(plain >= 0 && fd >= 0 && device >= 0);
    ASSERT_EQ(::write(plain, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    BackgroundFlush flush(fd, device);
    WritePackedInOrder(fd, order, "sorted", &flush);
    const int64_t left = testing::WaitForPagesOnDisk(fd, 0, done, 10);
    ASSERT_GE(left, 0) << "cachestat, to see a file's dirty pages: " << std::strerror(errno);
    EXPECT_EQ(flush.Finish(), 0);
    const int64_t plainLeft = testing::PagesNotOnDisk(plain, 0, done);
    ::close(device);
    ::close(fd);
    ::close(plain);
    if (left == 0 && plainLeft > 0) return;
    seen += " [sorted " + std::to_string(left) + " pages left, plain " + std::to_string(plainLeft) + "]";
  }
  FAIL() << "the first " << done << " bytes of the sorted file never reached the disk on their own:" << seen;
}

TEST(PackedOrderTest, LeavesAnyOtherFileToTheGeneralReader) {
  // A small file, and one big enough that its parts are looked over by
  // threads of their own (each fault lands in a later part).
  for (size_t records : {2000, 200000}) {
    SCOPED_TRACE(records);
    const std::string base = Database(records, 4, {"1"});
    const size_t middle = base.find("\r\n", base.size() / 2) + 2;
    struct Case {
      const char* name;
      std::string bytes;
    } cases[] = {
        {"a hand-edited line", base.substr(0, middle) + "146.52, Fire\r\n" + base.substr(middle)},
        {"a null byte", base.substr(0, middle + 3) + std::string(1, '\0') + base.substr(middle + 3)},
        {"a line end inside quotes", base.substr(0, middle) + "\"1\",\"a\r\nb\"\r\n" + base.substr(middle)},
        {"a CR inside quotes", base.substr(0, middle) + "\"1\",\"a\rb\"\r\n" + base.substr(middle)},
        {"a line feed inside quotes", base.substr(0, middle) + "\"1\",\"a\nb\"\r\n" + base.substr(middle)},
        {"a line feed ending a field", base.substr(0, middle) + "\"1\",\"a\n\"\r\n" + base.substr(middle)},
        {"a missing closing quote", base.substr(0, middle) + "\"1\",\"a\r\n" + base.substr(middle)},
        {"an end-of-file mark", base + "\x1a"},
        {"no last line end", base.substr(0, base.size() - 2)},
        {"an empty line", base.substr(0, middle) + "\r\n" + base.substr(middle)},
        {"three fields", base.substr(0, middle) + "\"1\",\"a\",\"b\"\r\n" + base.substr(middle)},
        {"a blank before the line", base.substr(0, middle) + " \"1\",\"a\"\r\n" + base.substr(middle)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      PackedOrder order;
      EXPECT_FALSE(order.Take(c.bytes));
    }
  }
  PackedOrder empty;
  EXPECT_TRUE(empty.Take(""));
}

TEST(PackedOrderTest, SortsWordsAsStdSortDoes) {
  std::mt19937_64 random(5);
  struct Case {
    const char* name;
    std::function<uint64_t()> word;
    size_t n;
  } cases[] = {
      {"spread", [&] { return random(); }, 300000},
      {"few values", [&] { return random() % 7 << 40; }, 100000},
      {"one high outlier in many close ones",
       [&] { return random() % 1000 == 0 ? ~uint64_t{0} : (uint64_t{1} << 62) + random() % 5000; },
       200000},
      {"small", [&] { return random() % 100; }, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> words(c.n);
    for (uint64_t& w : words) w = c.word();
    std::vector<uint64_t> expected = words;
    std::sort(expected.begin(), expected.end());
    SortWordsInPlace(words.data(), words.size());
    EXPECT_TRUE(words == expected);
  }
}

}  // namespace
}  // namespace freqhaven
