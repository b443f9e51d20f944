// SPDX-License-Identifier: LGPL-2.1-or-later
// Which streams keep attacks out of the layout's shortest blocks: 44.1 kHz ones, and further at low rates.
#include "wmruntime/wma/ShortestBlock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using wmruntime::wma::ShortestBlockLength;
using wmruntime::wma::StreamLayout;

TEST(ShortestBlock, At44100HzAnEighthOfAFrameAndAQuarterAtLowRates) {
    // All cases share these flags, so expected lengths differ only through sample rate, channels
    // and bit rate.
    const uint16_t flags = wmruntime::wma::kFlagExponentCodes | wmruntime::wma::kFlagBitReservoir |
                           wmruntime::wma::kFlagVariableBlocks | (3 << wmruntime::wma::kBlockSizeFieldShift);
    struct Case {
        int sampleRate;
        int channels;
        int64_t bitRate;
        int expected;
    };
    // At 44.1 kHz the rows divide by bits per channel: 64000 over two and 32000 over one both give
    // 32000 and expect 512, while 80000 over two gives 40000 and expects 256.
    const Case cases[] = {
        {44100, 2, 64000, 512},  {44100, 2, 48000, 512},  {44100, 1, 32000, 512},
        {44100, 2, 80000, 256},  {44100, 2, 128000, 256}, {44100, 1, 48000, 256},
        {48000, 2, 64000, 128},  {22050, 2, 32000, 128},
    };
    for (const Case& c : cases) {
        const StreamLayout layout = StreamLayout::Make(c.sampleRate, c.channels, c.bitRate, flags);
        // An invalid layout ends the whole test here; a wrong length below fails its own case and
        // the loop goes on.
        ASSERT_TRUE(layout.valid);
        EXPECT_EQ(ShortestBlockLength(layout, c.bitRate), c.expected)
            << c.sampleRate << " Hz, " << c.channels << " channels, " << c.bitRate << " b/s";
    }
}

} // namespace
