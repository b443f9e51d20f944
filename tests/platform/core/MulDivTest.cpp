// SPDX-License-Identifier: LGPL-2.1-or-later
// MulDiv's rounding and overflow rules, as Windows applies them.
#include <gtest/gtest.h>

#include <climits>

#include "platform/win32.h"

namespace {

struct MulDivCase {
    int number, numerator, denominator, expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsAndOverflowsAsWindows) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         ::testing::Values(MulDivCase{10, 1, 4, 3},     // 2.5 rounds up
                                           MulDivCase{-10, 1, 4, -3},   // -2.5 away from zero
                                           MulDivCase{10, -1, 4, -3},   // sign from the numerator
                                           MulDivCase{-10, -1, -4, -3}, // all negative
                                           MulDivCase{7, 1, 4, 2},      // 1.75
                                           MulDivCase{1000000, 1000000, 1000, 1000000000},
                                           MulDivCase{0x7FFFFFFF, 2, 1, -1},         // overflow
                                           MulDivCase{0x7FFFFFFF, 2, 2, 0x7FFFFFFF}, // 64-bit product
                                           MulDivCase{5, 5, 0, -1},                  // zero divisor
                                           MulDivCase{-3, 1, 2, -2},                 // -1.5 away from zero
                                           MulDivCase{3, -1, -2, 2},                 // two negatives
                                           MulDivCase{-2147483647, 1, 1, -2147483647},
                                           MulDivCase{INT_MIN, 1, 1, -1}, // INT_MIN is overflow
                                           MulDivCase{2, -1073741824, 1, -1}, MulDivCase{1, 1, INT_MIN, 0}));

} // namespace
