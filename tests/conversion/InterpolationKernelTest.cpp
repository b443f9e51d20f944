// SPDX-License-Identifier: LGPL-2.1-or-later
// Checks every designed property of the interpolation kernel, each with its tolerance.
#include "conversion/InterpolationKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kLast = kKernelSize - 1;
constexpr double kPi = 3.14159265358979323846;

// The amplitude response of the table as the resampler uses it (linear interpolation between entries),
// at a fraction of the source rate: the kernel's transform about its centre.
double Response(double frequency) {
    double sum = 0;
    for (int n = 0; n <= kLast; ++n) {
        sum += InterpolationKernel[n] * std::cos(2 * kPi * frequency * (n - kLast / 2) / kKernelPhases);
    }
    const double x = kPi * frequency / kKernelPhases;
    const double triangle = x == 0 ? 1.0 : std::pow(std::sin(x) / x, 2);
    return sum / kKernelPhases * triangle;
}

double Decibels(double amplitude) {
    return 20 * std::log10(std::fabs(amplitude));
}

TEST(InterpolationKernelTest, IsSymmetricWithZeroEnds) {
    EXPECT_EQ(sizeof(InterpolationKernel) / sizeof(InterpolationKernel[0]), 4097u);
    EXPECT_EQ(InterpolationKernel[0], 0.0f);
    EXPECT_EQ(InterpolationKernel[kLast], 0.0f);
    for (int n = 0; n <= kLast; ++n) {
        ASSERT_EQ(InterpolationKernel[kLast - n], InterpolationKernel[n]) << n;
    }
}

TEST(InterpolationKernelTest, ValuesAreMultiplesOfTwoToTheMinus19) {
    for (int n = 0; n <= kLast; ++n) {
        const double units = InterpolationKernel[n] * 524288.0;
        ASSERT_EQ(units, std::round(units)) << n;
    }
}

// Every phase has the same DC gain, 0.9445: equal to the last bit, and within 4e-6 (two 2^-19 steps) of
// 0.9445; the table gives 0.944503784.
TEST(InterpolationKernelTest, EveryPhaseSumsToTheSameGain) {
    double first = 0;
    for (int k = 0; k < kKernelPhases; ++k) {
        double sum = 0;
        for (int t = 0; t < kKernelTaps; ++t) {
            sum += InterpolationKernel[kKernelPhases * t + k];
        }
        if (k == 0) {
            first = sum;
        }
        ASSERT_EQ(sum, first) << "phase " << k;
    }
    EXPECT_NEAR(first, 0.9445, 4e-6);
}

struct Entry {
    int n;
    double value;
};

// Exact to the digits given (the table holds these values to within 1e-9).
const Entry kEntries[] = {
    {0, 0},
    {1, -3.8147e-06},
    {256, 0.000270843506},
    {512, 0.00676727295},
    {768, 0.0159549713},
    {1024, -0.0273838043},
    {1296, -0.105897903},
    {1536, 0.0549240112},
    {1792, 0.561405182},
    {2000, 0.862586975},
    {2048, 0.875888824},
};

TEST(InterpolationKernelTest, HoldsItsPinnedEntries) {
    for (const Entry& entry : kEntries) {
        EXPECT_NEAR(InterpolationKernel[entry.n], entry.value, 1e-9) << entry.n;
    }
}

TEST(InterpolationKernelTest, PeaksAtTheCentreAndDipsAt1296) {
    for (int n = 0; n <= kLast; ++n) {
        if (n != kLast / 2) {
            ASSERT_LT(InterpolationKernel[n], InterpolationKernel[kLast / 2]) << n;
        }
        if (n != 1296 && n != kLast - 1296) {
            ASSERT_GT(InterpolationKernel[n], InterpolationKernel[1296]) << n;
        }
    }
}

// Sign changes of the interpolated kernel, in source frames; an entry of exactly 0 between opposite signs
// counts as the crossing itself.
std::vector<double> SignChanges() {
    std::vector<double> changes;
    int last = 1; // the last nonzero entry before the scan point
    for (int n = 2; n < kLast; ++n) {
        const float previous = InterpolationKernel[last], current = InterpolationKernel[n];
        if (current == 0.0f || (previous < 0) == (current < 0)) {
            if (current != 0.0f) {
                last = n;
            }
            continue;
        }
        const double at = last == n - 1 ? last + previous / (previous - current) : n - 1;
        changes.push_back(at / kKernelPhases);
        last = n;
    }
    return changes;
}

// At the listed distances, to within 5e-6 frames (their last digit).
TEST(InterpolationKernelTest, ChangesSignAtTheListedDistances) {
    const double expected[] = {0.40039, 1.79862, 2.91723, 5.08277, 6.20138, 7.59961};
    const std::vector<double> changes = SignChanges();
    ASSERT_EQ(changes.size(), 6u);
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_NEAR(changes[i], expected[i], 5e-6) << i;
    }
    EXPECT_LT(InterpolationKernel[1], 0.0f);
}

struct ResponseCase {
    double frequency; // fraction of the source rate
    double decibels;
    double tolerance; // dB: the precision each figure is given to
};

const ResponseCase kResponse[] = {
    {0.0, -0.5, 0.05}, {0.1, -0.5, 0.05}, {0.2, -0.5, 0.05}, {0.4, -3.6, 0.05},
    {0.5, -9.2, 0.05}, {0.6, -19, 0.5},   {0.7, -35, 0.5},   {0.8, -61, 1.0},
};

TEST(InterpolationKernelTest, HasTheListedFrequencyResponse) {
    for (const ResponseCase& c : kResponse) {
        EXPECT_NEAR(Decibels(Response(c.frequency)), c.decibels, c.tolerance) << c.frequency;
    }
    // The DC gain is the phase sum.
    EXPECT_NEAR(Response(0), 0.9445, 4e-6);
    // And the response vanishes at every multiple of the source rate, the images of DC.
    for (int m = 1; m <= 8; ++m) {
        EXPECT_LT(Decibels(Response(m)), -200) << m;
    }
}

} // namespace
