// Checks of a program's output whose failure message ends with the last of
// that output, so that a test never appends it by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace freqhaven::testing {

// Whether `output` holds `needle`; a failure ends with its last `tailBytes`.
::testing::AssertionResult HoldsText(const std::string& output, std::string_view needle, size_t tailBytes = 400);
// Whether `output` never holds `needle`; a failure ends with its last `tailBytes`.
::testing::AssertionResult LacksText(const std::string& output, std::string_view needle, size_t tailBytes = 400);

}  // namespace freqhaven::testing
