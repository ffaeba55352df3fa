// The record table havensort sorts from, held against the plain reader and
// a plain stable sort on big inputs, where the work is split among threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "common/database/frequency_file.h"
#include "common/run_error.h"
#include "maint/packed_order.h"
#include "maint/record_table.h"
#include "maint/record_table_test_support.h"

namespace freqhaven {
namespace {

using testing::ReadAllRecords;

// Fractions are not padded, so "12.5" and "12.50" can both occur: different texts with equal keys,
// whose file order must be kept.
std::string BigDatabase(size_t records, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data;
  for (size_t i = 0; i < records; ++i)
    WriteRecord(data, std::to_string(random() % 900) + "." + std::to_string(random() % 1000),
                "Repeater " + std::to_string(i));
  return data;
}

// ReadRecordLines on `bytes` against the plain reader: the same error and
// detail, or the same records written back the same.
void ExpectThePlainReadersRecords(const std::string& bytes) {
  int64_t lines = CountLinesInMemory(bytes);
  std::deque<std::string> spill;
  std::vector<RecordView> expected;
  // Zero stands for a file the plain reader takes. Should only ReadRecordLines refuse it, the
  // catch below compares its error with this zero and fails.
  int expectedError = 0;
  std::string expectedDetail;
  try {
    expected = ReadAllRecords(bytes, lines, spill, "FREQHAVEN.DAT");
  } catch (const RunError& e) {
    expectedError = e.number();
    expectedDetail = e.detail();
  }
  try {
    RecordLines table = ReadRecordLines(bytes, lines, "FREQHAVEN.DAT");
    ASSERT_EQ(expectedError, 0) << expectedDetail;
    ASSERT_EQ(table.size(), expected.size());
    ASSERT_EQ(table.keys.size(), expected.size());
    // CopyLine checks no bounds, so every line of a file given to this helper must fit in these
    // 4096 bytes when written out.
    std::string line(4096, '\0');
    for (size_t i = 0; i < expected.size(); ++i) {
      std::string written;
      WriteRecord(written, expected[i].frequency, expected[i].description);
      ASSERT_EQ(table.LineSize(i), written.size()) << "record " << i;
      ASSERT_EQ(std::string(line.data(), table.CopyLine(i, line.data())), written) << "record " << i;
      ASSERT_EQ(table.keys[i], OrderKey(FrequencyValue(expected[i].frequency))) << "record " << i;
    }
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), expectedError);
    EXPECT_EQ(e.detail(), expectedDetail);
  }
}

TEST(RecordLinesTest, GivesThePlainReadersRecordsWhateverTheFileHolds) {
  const std::string base = BigDatabase(150000, 1);
  // The start of a line near the middle, so a case can insert a whole line there without breaking
  // its neighbours. Three bytes further on is still inside the frequency's quotes, as the shortest
  // frequency, such as 0.5, has three characters.
  size_t middle = base.find("\r\n", base.size() / 2) + 2;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"as written", base},
      {"a hand-edited line", base.substr(0, middle) + "146.52, Fire  \r\n" + base.substr(middle)},
      {"a null byte", base.substr(0, middle + 3) + std::string(1, '\0') + base.substr(middle + 3)},
      {"a line end inside quotes",
       base.substr(0, middle) + "\"1\",\"a\r\nb\"\r\n" + base.substr(middle)},
      {"a line feed inside quotes",
       base.substr(0, middle) + "\"1\",\"a\nb\"\r\n" + base.substr(middle)},
      {"a missing closing quote", base.substr(0, middle) + "\"1\",\"a\r\n" + base.substr(middle)},
      {"a double quote without quotes",
       base.substr(0, middle) + "146.52, Joe's \"big\" one\r\n" + base.substr(middle)},
      {"a line feed dropped from a field without quotes",
       base.substr(0, middle) + "146.52, Fire\nDept\r\n" + base.substr(middle)},
      {"an end-of-file mark", base + "\x1a\"1\",\"after the mark\"\r\n"},
      {"no last line end", base.substr(0, base.size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectThePlainReadersRecords(c.bytes);
  }
}

// Short files of the bytes that matter: every refusal and every record
// the same as the plain reader's, and a file the quick way takes is one
// the plain reader reads whole.
TEST(RecordLinesTest, AgreesWithThePlainReaderOnRandomBytes) {
  // Quotes, commas and line ends are repeated to come up more often: a quote is 3 of the 14
  // entries. A brace list adds no terminator, so `sizeof` counts just these entries.
  const char alphabet[] = {'"', '"', '"', ',', ',', '\r', '\r', '\n', '\n', ' ', 'a', '1', '\0', '\x1a'};
  std::mt19937 random(17);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (size_t n = random() % 24; n > 0; --n) bytes += alphabet[random() % sizeof alphabet];
    // Every fourth round puts the random bytes between two well-formed lines, to show whether a
    // reader falls out of step after a good line or before one.
    if (round % 4 == 0) bytes = "\"1\",\"a\"\r\n" + bytes + "\"2\",\"b\"\r\n";
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ExpectThePlainReadersRecords(bytes);
    // A failed ASSERT leaves only the helper, so without this check the loop would run on and bury
    // the first bad input.
    if (::testing::Test::HasFailure()) return;
    PackedOrder packed;
    if (packed.Take(bytes)) {
      ++taken;
      std::deque<std::string> spill;
      EXPECT_NO_THROW(ReadAllRecords(bytes, CountLinesInMemory(bytes), spill, "FREQHAVEN.DAT"));
      EXPECT_EQ(static_cast<int64_t>(packed.size()), CountLinesInMemory(bytes));
    }
  }
  // Keeps the checks under Take from passing by never running. Empty random strings alone come
  // about once in 24 rounds, some 830 of 20000, and each leaves an empty file or two written
  // lines.
  EXPECT_GT(taken, 100);
}

TEST(RecordLinesTest, KeysSortAsTheirValuesWithEqualsInFileOrder) {
  // The edges of OrderKey: both zeros must tie, and the smallest values either side must not.
  // 5e-324 becomes 0x8000000000000001, zero 0x8000000000000000 and -5e-324 0x7FFFFFFFFFFFFFFE. NaN
  // is left out because `<` gives it no place.
  const double values[] = {-0.0, 0.0, 146.52, 146.52, -5, 1e308, -1e308, 5e-324, -5e-324,
                           HUGE_VAL, -HUGE_VAL, 27.185, 0.5, 162.55, 1e-300, 900};
  std::mt19937 random(9);
  // Sizes 0 and 1 return early as already sorted, 1000 stays in one part, and 300000 allows up to
  // six at 50000 keys each.
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{300000}}) {
    SCOPED_TRACE(n);
    std::vector<double> chosen(n);
    for (double& v : chosen) v = values[random() % std::size(values)];
    if (n == 300000)  // and many values that differ in their low bits
      for (size_t i = 0; i < n; i += 3) chosen[i] = (random() % 1000000) / 997.0;
    BigVector<uint64_t> keys;
    for (double v : chosen) keys.push_back(OrderKey(v));
    BigVector<uint32_t> order = StableOrderOfKeys(std::move(keys));

    std::vector<uint32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    // Compares the doubles and not their keys, so a mistake in OrderKey shows up as well as one in
    // the sort.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](uint32_t a, uint32_t b) { return chosen[a] < chosen[b]; });
    // With both ends given for each range, a difference in length fails too.
    ASSERT_TRUE(std::equal(order.begin(), order.end(), expected.begin(), expected.end()));
  }
}

}  // namespace
}  // namespace freqhaven
