/*
 * Checks the number reader and the number writer against tables of inputs and expected results,
 * then against each other. The reading table covers skipped blanks, cut-off exponents, the base-16
 * and base-8 forms and values outside the range of a double. A failing row prints its input, so
 * the loop goes on and shows the other failures too.
 */
#include "common/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace freqhaven {
namespace {

TEST(NumericValueTest, ReadsTheNumberAtTheStart) {
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"134.5678", 134.5678},
      {"", 0},
      {"FIRE", 0},
      {"-5", -5},
      {"1E2", 100},
      {"1e2", 100},
      {"2.5D-1", 0.25},
      {"1E+3", 1000},
      {"1E", 1},
      {"1E-", 1},
      {"146.52 FIRE", 146.52},
      {" 146.52", 146.52},
      {"146,52", 146},
      {"1 4 6 . 5 2", 146.52},
      {"\t\n146\t.\n52", 146.52},
      {"- 5", -5},
      {"1 E 2", 100},
      {"1E- 2", 0.01},
      {".5", 0.5},
      {" .5", 0.5},
      {"5.", 5},
      {".", 0},
      {"-", 0},
      {"+7", 7},
      {"1.2.3", 1.2},
      {"1E2E3", 100},
      {"1E0002", 100},
      {"&H1F", 31},
      {"&h ff", 255},
      {"&O17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&", 0},
      {"&HG", 0},
      {"1E400", kInf},
      {"-1E400", -kInf},
      {"1E99999999999999999999", kInf},
      {"1E-400", 0},
      {"0.1", 0.1},
      {"146.5200000000000000000000000000000000000000000000000000000000001", 146.52},
  };
  // The comparison is exact, without a tolerance, so a badly rounded last bit fails. It takes -0.0
  // and 0 as equal, so the "-" row passes although its result is -0.0.
  for (const Case& c : cases) EXPECT_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberTextTest, BlankOrMinusThenShortestForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, " 0"},        {-0.0, " 0"},      {19200, " 19200"}, {-5, "-5"},
      {0.5, " .5"},     {-0.5, "-.5"},     {146.52, " 146.52"}, {134.5678, " 134.5678"},
      {1e15, " 1000000000000000"},         {0.1, " .1"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  // A third has no finite decimal form. The text has to carry enough digits to give back the same
  // double, and the reader has to accept its leading blank and bare point.
  EXPECT_EQ(NumericValue(NumberText(1.0 / 3)), 1.0 / 3);
}

}  // namespace
}  // namespace freqhaven
