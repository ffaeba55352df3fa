/*
 * Holds the quick sort and the quick reader of the record table against slow references that must
 * agree with them. Random records go through SortedOrder and a plain bubble sort, and the two
 * orders are compared. Then a table of small files goes through FirstLineOutOfStep, ReadAllRecords
 * and ReadRecordLines, with both readers held to the same error number and the same message.
 */
#include "maint/record_table.h"

#include <gtest/gtest.h>

#include <random>

#include "common/database/frequency_file.h"
#include "common/run_error.h"
#include "maint/record_table_test_support.h"

namespace freqhaven {
namespace {

using testing::ReadAllRecords;
using testing::FirstLineOutOfStep;
using testing::SortedOrder;

// The bounded bubble sort the order is defined by, as the sysop's old tool
// ran it.
std::vector<uint32_t> BubbleSortedOrder(const std::vector<RecordView>& records) {
  // Places from the last exchange on are final, so the next pass stops there, and a pass without
  // an exchange leaves 0 and ends the loop. Values 3, 1, 2 become 1, 2, 3 with the last exchange
  // at 2; the next pass compares one pair, exchanges nothing and ends.
  std::vector<uint32_t> order(records.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  size_t bound = order.size();
  while (bound != 0) {
    size_t lastExchange = 0;
    for (size_t i = 1; i < bound; ++i) {
      // Strictly greater: equal values are not exchanged, which keeps them in file order as the
      // stable sort must.
      if (FrequencyValue(records[order[i - 1]].frequency) >
          FrequencyValue(records[order[i]].frequency)) {
        std::swap(order[i - 1], order[i]);
        lastExchange = i;
      }
    }
    bound = lastExchange;
  }
  return order;
}

TEST(RecordTableTest, SortsExactlyAsTheBoundedBubbleSort) {
  // A fixed seed gives the same records on each run, so a failing round can be repeated.
  std::mt19937 random(11);
  const char* texts[] = {"UNKNOWN", "-5", "", "0", " 146.52", "146.52", "146.520 FIRE",
                         "1E2", "100", "&H64", "162.55", "-0", "0.0", "FIRE", "27.185",
                         "1E400", "-1E400", "  .5", "5D-1", "146,52"};
  for (int round = 0; round < 30; ++round) {
    std::vector<std::string> descriptions;
    std::vector<RecordView> records;
    // From 0 to 399 records over 20 texts: more than 20 must repeat a text, so the order of equal
    // keys is tested too.
    size_t n = random() % 400;
    descriptions.reserve(n);
    for (size_t i = 0; i < n; ++i) descriptions.push_back("record " + std::to_string(i));
    // The views are taken once `descriptions` has stopped growing, as moving its strings could
    // leave them dangling.
    for (size_t i = 0; i < n; ++i)
      records.push_back({texts[random() % std::size(texts)], descriptions[i]});
    ASSERT_EQ(SortedOrder(records), BubbleSortedOrder(records)) << "round " << round;
  }
}

TEST(RecordTableTest, NamesTheFirstLineThatDoesNotHoldTwoFields) {
  const std::string outOfStep = " does not hold two fields; the file was left as it was";
  const std::string inField =
      " holds a line end or a double quote inside a field; the file was left as it was";
  struct Case {
    // A std::string, since one case holds null bytes and is built with its length given.
    std::string bytes;
    int64_t line;
    int error;  // 0: read whole
    bool stepped = true;  // the line is out of step, not one field
  } cases[] = {
      {"\"1\",\"a\"\r\n\"2\",\"b\"\r\n", 0, 0},
      {"\"1\",\"a\"\r\n\"2\",\"b\",\"c\"\r\n\"3\",\"c\"\r\n", 2, kBadFileFormat},
      {"\"1\",\"a\",\"x\"\r\n", 1, kBadFileFormat},
      {"\"1\",\"a\"\r\n\r\n\"2\",\"b\"\r\n", 2, kInputPastEnd},
      {"\"1\",\"a\"\r\n\"2\",\"b\"\r\n\"3\"\r\n", 3, kInputPastEnd},
      {"\"1\",\"a\"\r\n\"2\",\"a \"quoted\" word\"\r\n\"3\",\"c\"\r\n", 2, kBadFileFormat},
      {"\"1\",\"a\"\r\n   ", 2, kInputPastEnd},
      {std::string("\"1\",\"a\"\r\0\n\0\"2\",\"b\"\r\n\x1a junk", 24), 0, 0},
      // A missing closing quote: the lines after it fall back into step,
      // as many records as lines.
      {"\"1\",\"a\"\r\n\"2\",\"b\r\n\"3\",\"c\"\r\n\"4\",\"d\"\r\n", 2, kInputPastEnd},
      // Three fields, then one: as many fields as lines hold, out of step.
      {"\"1\",\"a\"\r\n\"2\",\"b\",\"c\"\r\n\"3\"\r\n", 2, kBadFileFormat},
      {"\"1\",\"a\rb\"\r\n\"2\",\"b\"\r\n", 1, kInputPastEnd},
      {"\"1\",\"a\"\r\n\"2\",\"b\nc\"\r\n", 2, kInputPastEnd, false},
      {"\"1\",\"a\"\r\n\"2\",\"b\r", 2, kInputPastEnd, false},  // the data ends in quotes
      {"\"1\",\"a\"\r\n146.52, say \"hi\"\r\n", 2, kInputPastEnd, false},
      {"\"1\",\"a\"\r\nsay\"hi\", there\r\n", 2, kInputPastEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // A bad field can still end where its line does: a lone line feed is no line end, so the step
    // check gives 0 while both readers refuse the line.
    EXPECT_EQ(FirstLineOutOfStep(c.bytes), c.stepped ? c.line : 0);
    const std::string detail =
        "FREQHAVEN.DAT line " + std::to_string(c.line) + (c.stepped ? outOfStep : inField);
    // The reference and havensort's own reader alike.
    try {
      std::deque<std::string> spill;
      auto records = ReadAllRecords(c.bytes, CountLinesInMemory(c.bytes), spill, "FREQHAVEN.DAT");
      // Reached only when nothing was thrown, so a case that expects an error fails here.
      EXPECT_EQ(c.error, 0);
      EXPECT_EQ(records.size(), 2u);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.detail(), detail);
    }
    try {
      RecordLines table = ReadRecordLines(c.bytes, CountLinesInMemory(c.bytes), "FREQHAVEN.DAT");
      EXPECT_EQ(c.error, 0);
      EXPECT_EQ(table.size(), 2u);
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.detail(), detail);
    }
  }
}

}  // namespace
}  // namespace freqhaven
