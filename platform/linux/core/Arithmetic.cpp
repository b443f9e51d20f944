// SPDX-License-Identifier: LGPL-2.1-or-later
// MulDiv as Windows computes it: a 64-bit product, the quotient rounded half away from zero, and -1 when the
// divisor is zero or the result lies outside -2147483647..2147483647 (INT_MIN itself counts as overflow).
#include <climits>
#include <cstdint>

#include "platform/win32.h"

extern "C" int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const int64_t half = divisor / 2;
    const int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > INT_MAX || result < -INT_MAX) {
        return -1;
    }
    return static_cast<int>(result);
}
