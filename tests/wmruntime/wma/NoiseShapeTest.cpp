// SPDX-License-Identifier: LGPL-2.1-or-later
// The noise shape by format: the starved rates of 22.05 kHz take noise close to white, every other format
// (44.1 kHz's among them) keeps the shape tuned there.
#include "wmruntime/wma/NoiseShape.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using wmruntime::wma::NoiseFlattening;

TEST(NoiseShape, OnlyTheStarvedRatesOf22050HzAreFlatter) {
    struct Case {
        int sampleRate;
        int channels;
        int64_t bitRate;
        bool flatter;
    };
    const Case cases[] = {
        {22050, 1, 24000, true},   {22050, 2, 24000, true},   {22050, 2, 32000, true},
        {22050, 1, 32000, false},  {22050, 2, 48000, false},  {22050, 2, 128000, false},
        {44100, 2, 24000, false},  {44100, 2, 64000, false},  {44100, 2, 128000, false},
        {48000, 2, 24000, false},  {32000, 2, 24000, false},  {16000, 2, 24000, false},
        {11025, 1, 24000, false},  {8000, 1, 24000, false},
    };
    const double tuned = NoiseFlattening(44100, 2, 64000);
    for (const Case& c : cases) {
        const double flattening = NoiseFlattening(c.sampleRate, c.channels, c.bitRate);
        EXPECT_GT(flattening, 0.0);
        EXPECT_LT(flattening, 1.0);
        if (c.flatter) {
            EXPECT_GT(flattening, tuned) << c.sampleRate << " Hz, " << c.channels << " channels, " << c.bitRate;
        } else {
            EXPECT_EQ(flattening, tuned) << c.sampleRate << " Hz, " << c.channels << " channels, " << c.bitRate;
        }
    }
}

} // namespace
