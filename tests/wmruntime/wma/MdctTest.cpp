// SPDX-License-Identifier: LGPL-2.1-or-later
// The transform against its definition, summed in double precision, at every block length the format uses.
#include "wmruntime/wma/Mdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using wmruntime::wma::Mdct;

// X[k] = sum over n < 2N of x[n] cos(pi/N (n + 1/2 + N/2)(k + 1/2)).
std::vector<double> Definition(const std::vector<float>& input, int n) {
    const double pi = 3.14159265358979323846;
    std::vector<double> output(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i < 2 * n; ++i) {
            sum += input[static_cast<size_t>(i)] * std::cos(pi / n * (i + 0.5 + n / 2.0) * (k + 0.5));
        }
        output[static_cast<size_t>(k)] = sum;
    }
    return output;
}

TEST(Mdct, MatchesItsDefinitionAtEveryBlockLength) {
    uint32_t state = 12345;
    for (int n = 16; n <= 2048; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<float> input(2 * static_cast<size_t>(n));
        for (size_t i = 0; i < input.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // Noise with a tone over it, so that both small and large coefficients are checked.
            input[i] = static_cast<float>((state >> 8) / 16777216.0 - 0.5 + std::sin(0.05 * static_cast<double>(i)));
        }
        const std::vector<double> expected = Definition(input, n);
        std::vector<float> output(static_cast<size_t>(n));
        std::vector<float> scratch;
        Mdct(n).Forward(input.data(), output.data(), &scratch);
        double error = 0;
        double energy = 0;
        for (int k = 0; k < n; ++k) {
            const double difference = output[static_cast<size_t>(k)] - expected[static_cast<size_t>(k)];
            error += difference * difference;
            energy += expected[static_cast<size_t>(k)] * expected[static_cast<size_t>(k)];
        }
        // Single precision through log2(N) passes: far below a part in 10^5 of the signal.
        EXPECT_LT(std::sqrt(error / energy), 1e-5);
    }
}

} // namespace
