/*
 * Backs the two output checks with one helper, which compares whether the text was found with
 * whether it was wanted.
 */
#include "tests/support/output_checks.h"

#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

::testing::AssertionResult Checked(bool held, bool wanted, const std::string& output, std::string_view needle,
                                   size_t tailBytes) {
  // Both checks meet here: HoldsText passes wanted as true and LacksText as false. A needle that
  // was found passes the first and fails the second, so the message words follow `held`, what was
  // really seen.
  if (held == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the output " << (held ? "holds " : "does not hold ")
                                       << ::testing::PrintToString(std::string(needle)) << "; it ends with:\n"
                                       << Tail(output, tailBytes);
}

}  // namespace

::testing::AssertionResult HoldsText(const std::string& output, std::string_view needle, size_t tailBytes) {
  return Checked(output.find(needle) != std::string::npos, true, output, needle, tailBytes);
}

::testing::AssertionResult LacksText(const std::string& output, std::string_view needle, size_t tailBytes) {
  return Checked(output.find(needle) != std::string::npos, false, output, needle, tailBytes);
}

}  // namespace freqhaven::testing
