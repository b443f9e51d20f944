// SPDX-License-Identifier: LGPL-2.1-or-later
// The shortest block of a stream: at 44.1 kHz an eighth of a frame, a quarter at low rates.
#include "wmruntime/wma/ShortestBlock.h"

#include <algorithm>

namespace wmruntime::wma {

namespace {

const int kTunedSampleRate = 44100;
// Bits per sample and channel at and below which attacks take a quarter frame: 64 kb/s stereo is 0.73,
// 96 kb/s 1.09.
const double kLowRateBits = 0.75;
const int kLowRateFrameDivisor = 4; // 512 samples of 2048
const int kFrameDivisor = 8;        // 256

} // namespace

int ShortestBlockLength(const StreamLayout& layout, int64_t bitRate) {
    const int shortest = layout.blockSizes.back().length;
    if (layout.sampleRate != kTunedSampleRate) {
        return shortest;
    }
    const double bits = static_cast<double>(bitRate) / (static_cast<double>(layout.channels) * layout.sampleRate);
    return std::max(shortest, layout.frameLength / (bits <= kLowRateBits ? kLowRateFrameDivisor : kFrameDivisor));
}

} // namespace wmruntime::wma
