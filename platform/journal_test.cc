#include "platform/journal.h"

#include <gtest/gtest.h>

namespace freqhaven::platform {
namespace {

// UTF-8 goes to the journal as it is; anything else is the door's code
// page 437 and is turned into UTF-8, so journalctl shows text, never a blob.
TEST(JournalLineTest, PriorityPrefixAndAlwaysUtf8) {
  struct Case {
    JournalPriority priority;
    std::string text, line;
  } cases[] = {
      {JournalPriority::kNotice, "node 1 Pat enter", "<5>node 1 Pat enter\n"},
      {JournalPriority::kError, "error 70 at 400", "<3>error 70 at 400\n"},
      {JournalPriority::kInfo, "Jos\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x93\xbb", "<6>Jos\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x93\xbb\n"},
      // Code page 437: é, a lone lead byte, a cut sequence, an overlong form.
      {JournalPriority::kWarning, "Jos\x82", "<4>Jos\xc3\xa9\n"},
      {JournalPriority::kInfo, "\xc4", "<6>\xe2\x94\x80\n"},
      {JournalPriority::kInfo, "\xe2\x94", "<6>\xce\x93\xc3\xb6\n"},
      {JournalPriority::kInfo, "\xc0\xaf", "<6>\xe2\x94\x94\xc2\xbb\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(JournalLine(c.priority, c.text), c.line) << c.text;
}

TEST(JournalLineTest, OnlyAStreamNamedExactlyIsTheJournal) {
  for (const char* value : {"", ":", "1", "1:", ":2", "x:y", "1:2x", "18446744073709551616:1"})
    EXPECT_FALSE(StandardErrorIsJournal(value)) << value;
}

}  // namespace
}  // namespace freqhaven::platform
