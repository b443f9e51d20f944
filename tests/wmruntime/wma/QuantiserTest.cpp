// SPDX-License-Identifier: LGPL-2.1-or-later
// What the rate loop counts is what the writer writes: the quantiser's count of a block's bits, which skips the
// bands it finds to be zeros, against the run/level coder's own count and the bits it writes, for spectra that
// reach every path (silent bands, escapes, levels clipped at the widest escape, a last coefficient coded or
// not) at total gains across the escape widths.
#include "wmruntime/wma/Quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wmruntime/wma/BitWriter.h"

namespace {

using namespace wmruntime::wma;

struct Spectrum {
    std::string name;
    std::function<float(int k, int length, uint32_t noise)> value;
};

const Spectrum kSpectra[] = {
    {"silence", [](int, int, uint32_t) { return 0.0f; }},
    {"falling noise",
     [](int k, int length, uint32_t noise) {
         return static_cast<float>((static_cast<int>(noise % 2001) - 1000) * 40.0 * (1.0 - static_cast<double>(k) / length));
     }},
    {"loud lines",
     [](int k, int, uint32_t noise) { return k % 37 == 3 ? (noise & 1 ? 3e7f : -3e7f) : 0.0f; }},
    {"only the last coefficient",
     [](int k, int length, uint32_t) { return k == length - 1 ? 5000.0f : 0.0f; }},
    {"sparse small values",
     [](int, int, uint32_t noise) { return noise % 11 == 0 ? static_cast<float>(noise % 300) - 150.0f : 0.0f; }},
};

// At 128 kb/s every band is levels; at 32 kb/s every other high band is the decoder's noise, whose levels are
// neither counted nor written.
TEST(Quantiser, CountsTheBitsTheCoderWrites) {
    const uint16_t flags = kFlagExponentCodes | kFlagBitReservoir | kFlagVariableBlocks | (3 << kBlockSizeFieldShift);
    for (int64_t bitRate : {128000, 32000}) {
        const StreamLayout layout = StreamLayout::Make(44100, 2, bitRate, flags);
        ASSERT_TRUE(layout.valid);
        const Quantiser quantiser;
        const RunLevelCoder coder(kRunLevelTables[layout.runLevelTable], layout.frameLengthBits);
        for (const StreamLayout::BlockSize& size : layout.blockSizes) {
            const int bands = static_cast<int>(size.bandEdges.size()) - 1;
            std::vector<uint8_t> substituted(size.highBands.size());
            int codedCount = size.codedEnd;
            for (size_t j = 0; j < substituted.size(); ++j) {
                substituted[j] = layout.noiseCoding && j % 2 == 0;
                codedCount -= substituted[j] ? size.highBands[j] : 0;
            }
            for (const Spectrum& spectrum : kSpectra) {
                uint32_t noise = 99;
                std::vector<float> coefficients(static_cast<size_t>(size.length));
                for (int k = 0; k < size.length; ++k) {
                    noise = noise * 1664525u + 1013904223u;
                    coefficients[static_cast<size_t>(k)] = spectrum.value(k, size.codedEnd, noise >> 8);
                }
                // Exponents that rise and fall over 40 steps, so bands sit at many distances below the largest.
                std::vector<int> exponents(static_cast<size_t>(bands));
                std::vector<float> peaks(static_cast<size_t>(bands), 0.0f);
                for (int b = 0; b < bands; ++b) {
                    exponents[static_cast<size_t>(b)] = 60 - (b * 7) % 41;
                    for (int k = size.bandEdges[static_cast<size_t>(b)];
                         k < std::min(size.bandEdges[static_cast<size_t>(b) + 1], size.codedEnd); ++k) {
                        peaks[static_cast<size_t>(b)] = std::max(peaks[static_cast<size_t>(b)], std::fabs(coefficients[static_cast<size_t>(k)]));
                    }
                }
                const QuantiserInput input{coefficients.data(), exponents.data(), peaks.data(),
                                           *std::max_element(exponents.begin(), exponents.end()),
                                           layout.noiseCoding ? substituted.data() : nullptr};
                for (int totalGain : {1, 20, 35, 42, 60, 90, 140}) {
                    SCOPED_TRACE(spectrum.name + ", " + std::to_string(bitRate) + " b/s, block " + std::to_string(size.length) +
                                 ", gain " + std::to_string(totalGain));
                    const int levelBits = RunLevelCoder::EscapedLevelBits(totalGain);
                    std::vector<int> levels(static_cast<size_t>(size.codedEnd));
                    ASSERT_EQ(quantiser.Levels(size, input, totalGain, levelBits, levels.data()), codedCount);
                    BitWriter written;
                    coder.Write(levels.data(), codedCount, levelBits, &written);
                    EXPECT_EQ(coder.Bits(levels.data(), codedCount, levelBits), written.Size());
                    EXPECT_EQ(quantiser.Bits(size, input, totalGain, levelBits, coder), written.Size());
                }
            }
        }
    }
}

} // namespace
