// The bundled example database: in the quoted CR LF layout, not yet in
// order, and put in order by havensort exactly as a sysop would see it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/door_node.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

struct Line {
  double value;
  std::string bytes;
};

// The example file's lines with the value of each plain decimal frequency.
std::vector<Line> ExampleLines(const std::string& file) {
  static const std::regex quoted("\"([0-9]+\\.[0-9]+)\",\"[^\"\\r\\n]+\"\r\n");
  std::vector<Line> lines;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no CR LF: " << file.substr(at);
      break;
    }
    const std::string line = file.substr(at, end + 2 - at);
    std::smatch m;
    if (!std::regex_match(line, m, quoted)) {
      ADD_FAILURE() << "not in the quoted layout: " << line;
    } else {
      lines.push_back({std::strtod(m[1].str().c_str(), nullptr), line});
    }
    at = end + 2;
  }
  return lines;
}

TEST(ExamplesDatabaseTest, IsQuotedCrLfAndHavensortOrdersItByValue) {
  const char* source = std::getenv("FREQHAVEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string original = ReadFile(std::string(source) + "/examples/FREQHAVEN.DAT");
  std::vector<Line> lines = ExampleLines(original);
  ASSERT_GE(lines.size(), 24u);
  auto byValue = [](const Line& a, const Line& b) { return a.value < b.value; };
  EXPECT_FALSE(std::is_sorted(lines.begin(), lines.end(), byValue)) << "havensort would have no work";

  std::stable_sort(lines.begin(), lines.end(), byValue);
  std::string expected;
  for (const Line& line : lines) expected += line.bytes;

  ScratchDirectory dir("examples-sort");
  WriteFile(dir.File("FREQHAVEN.DAT"), original);
  int status = WaitGuarded(StartHavensort(dir.path), 60000);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir.File("FREQHAVEN.DAT")), expected);

  // A sorted file is rewritten byte for byte the same.
  status = WaitGuarded(StartHavensort(dir.path), 60000);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir.File("FREQHAVEN.DAT")), expected);
}

}  // namespace
}  // namespace freqhaven::testing
