/*
 * Checks line splitting and record cutting on bytes held in memory. Both tests also expect
 * kInputPastEnd, with the file's path as its detail, once the input runs out.
 */
#include "door/startup/drop_file_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_error.h"

namespace freqhaven {
namespace {

// Every line Next gives until error 62, which names the file.
std::vector<std::string> AllLines(const std::string& bytes) {
  // Must outlive `lines`, which keeps only a reference to it.
  const DropFileBytes file{"NODE1/CALLINFO.BBS", bytes};
  DropFileLines lines(file);
  std::vector<std::string> out;
  // Left only through the exception, as Next has no other way to report the end.
  for (;;) {
    try {
      out.push_back(lines.Next());
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd);
      EXPECT_EQ(e.detail(), file.path);
      return out;
    }
  }
}

TEST(DropFileLinesTest, SplitsAtLfAndCrLfOnly) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\n\r\n", {"a", ""}},
      // A CR without its LF is part of the line.
      {"a\rb\r", {"a\rb\r"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllLines(c.bytes), c.lines) << c.bytes;
}

TEST(DropRecordTest, WholeRecordsOnly) {
  // 257 bytes: record 3 starts at offset 256, where a single byte is left of the 128 it needs.
  const DropFileBytes file{"MESSAGES", std::string(128, 'a') + std::string(128, 'b') + "c"};
  EXPECT_EQ(DropRecord(file, 1), std::string(128, 'a'));
  EXPECT_EQ(DropRecord(file, 2.4), std::string(128, 'b'));
  for (double n : {3.0, 0.0, -1.0, 1e30}) {
    try {
      DropRecord(file, n);
      ADD_FAILURE() << n;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kInputPastEnd) << n;
      EXPECT_EQ(e.detail(), "MESSAGES");
    }
  }
}

}  // namespace
}  // namespace freqhaven
