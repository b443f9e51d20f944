// SPDX-License-Identifier: LGPL-2.1-or-later
// Which high bands become the decoder's noise and at what gain: bands the total gain quantises to nothing
// become noise at their own loudness (as the decoder scales it), bands with levels and silent ones stay
// coded, gains keep within the codes' reach, and the gains' bits are counted as written.
#include "wmruntime/wma/NoiseSubstitution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "wmruntime/wma/StreamLayout.h"
#include "wmruntime/wma/Tables.h"

namespace {

using namespace wmruntime::wma;

const uint16_t kFlags = kFlagExponentCodes | kFlagBitReservoir | kFlagVariableBlocks;

// 44.1 kHz stereo at 32 kb/s codes noise in its high bands; every exponent 40 unless a case says otherwise.
class NoiseChoice : public testing::Test {
protected:
    NoiseChoice() : layout(StreamLayout::Make(44100, 2, 32000, kFlags)), size(layout.blockSizes[0]) {
        coefficients.assign(static_cast<size_t>(size.length), 0.0f);
        exponents.assign(size.bandEdges.size() - 1, 40);
    }

    // Fills high band `band` with alternating coefficients of the given root mean square.
    void Fill(size_t band, double rms) {
        int from = size.highBandStart;
        for (size_t b = 0; b < band; ++b) {
            from += size.highBands[b];
        }
        for (int k = from; k < from + size.highBands[band]; ++k) {
            coefficients[static_cast<size_t>(k)] = static_cast<float>(k % 2 ? rms : -rms);
        }
    }

    // The exponent of the band that holds high band `band`.
    int& ExponentOf(size_t band) {
        int from = size.highBandStart;
        for (size_t b = 0; b < band; ++b) {
            from += size.highBands[b];
        }
        size_t b = 0;
        while (size.bandEdges[b + 1] <= from) {
            ++b;
        }
        return exponents[b];
    }

    // What the decoder makes of a noise band's gain, as a root mean square in dB.
    double DecodedDecibels(const NoiseBands& bands, size_t band) {
        int last = 0;
        for (size_t j = 0; j < bands.substituted.size(); ++j) {
            if (bands.substituted[j]) {
                last = ExponentOf(j);
            }
        }
        const int largest = *std::max_element(exponents.begin(), exponents.end());
        return bands.gains[band] + 1.25 * (2 * ExponentOf(band) - last - largest);
    }

    NoiseBands Choose(int totalGain) {
        NoiseBands bands;
        const int largest = *std::max_element(exponents.begin(), exponents.end());
        NoiseSubstitution::Choose(size, coefficients.data(), exponents.data(), largest, totalGain, &bands);
        return bands;
    }

    const StreamLayout layout;
    const StreamLayout::BlockSize& size;
    std::vector<float> coefficients;
    std::vector<int> exponents;
};

TEST_F(NoiseChoice, BandsCodedAsNothingBecomeNoiseOfTheirLoudness) {
    ASSERT_TRUE(layout.noiseCoding);
    ASSERT_GE(size.highBands.size(), 4u);
    // At total gain 40 every step is 100: a band of rms 200 has levels, one of rms 3 none; rms 0.01 would
    // need a gain below the lowest.
    struct Band {
        double rms;
        int exponentShift; // of the band's exponent, from 40
        bool noise;
    };
    const Band bands[] = {
        {1.0, 0, true},
        {200.0, 0, false},
        {3.0, -2, true},
        {0.01, 0, false},
    };
    for (size_t j = 0; j < std::size(bands); ++j) {
        Fill(j, bands[j].rms);
        ExponentOf(j) += bands[j].exponentShift;
    }
    const NoiseBands chosen = Choose(40);
    for (size_t j = 0; j < std::size(bands); ++j) {
        EXPECT_EQ(chosen.substituted[j] != 0, bands[j].noise) << "band " << j;
        if (bands[j].noise) {
            // The shifted band's own step is finer, and its decoded level follows its exponent.
            EXPECT_NEAR(DecodedDecibels(chosen, j), 20 * std::log10(bands[j].rms), 0.5) << "band " << j;
        }
    }
}

TEST_F(NoiseChoice, GainsKeepWithinTheCodesReachAndCountAsWritten) {
    // At total gain 120 (steps of 10^6) bands 0 dB, 80 dB and 60 dB loud are all nothing: the second can
    // only rise 18 dB over the first, the third follows from there. A silent band is never noise.
    Fill(0, 1.0);
    Fill(1, 1e4);
    Fill(2, 1e3);
    const NoiseBands chosen = Choose(120);
    ASSERT_TRUE(chosen.substituted[0] && chosen.substituted[1] && chosen.substituted[2]);
    EXPECT_FALSE(chosen.substituted[3]);
    EXPECT_EQ(chosen.gains[0], 0);
    EXPECT_EQ(chosen.gains[1], kNoiseGainCodeOffset);
    EXPECT_EQ(chosen.gains[2], 36);
    BitWriter out;
    NoiseSubstitution::WriteGains(chosen, &out);
    EXPECT_EQ(out.Size(), NoiseSubstitution::GainBits(chosen));
    BitWriter flags;
    NoiseSubstitution::WriteFlags(chosen, &flags);
    EXPECT_EQ(flags.Size(), NoiseSubstitution::FlagBits(size));
}

} // namespace
