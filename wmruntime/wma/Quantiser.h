// SPDX-License-Identifier: LGPL-2.1-or-later
// The levels of one channel's block at a total gain: each coefficient over its band's step, rounded slightly
// toward zero. The rate loop counts the bits of a block at many gains and the writer writes it at one, so
// both take their levels from here, and counting skips the bands it can tell are all zeros without looking at
// their coefficients. Const after construction: one instance serves every thread.
#pragma once

#include <cstdint>
#include <vector>

#include "wmruntime/wma/RunLevelCoder.h"
#include "wmruntime/wma/StreamLayout.h"

namespace wmruntime::wma {

// One channel of a block as the rate loop sees it.
struct QuantiserInput {
    const float* coefficients; // in the decoder's scale
    const int* exponents;      // per band, steps of 10^(1/16)
    const float* bandPeaks;    // per band, the largest magnitude among its coded coefficients
    int largest;               // the largest exponent
    const uint8_t* substituted = nullptr; // per high band, 1 where the decoder makes noise and reads no levels
};

class Quantiser {
public:
    Quantiser();

    // The levels of the block's coded coefficients (size.codedEnd of them, less the substituted high bands'),
    // escapes clipped to levelBits; returns how many.
    int Levels(const StreamLayout::BlockSize& size, const QuantiserInput& channel, int totalGain, int levelBits,
               int* levels) const;
    // What RunLevelCoder::Bits says of those levels.
    int Bits(const StreamLayout::BlockSize& size, const QuantiserInput& channel, int totalGain, int levelBits,
             const RunLevelCoder& coder) const;

private:
    // Where a band's coded coefficients end: before its high part where that is substituted.
    static int CodedEnd(const StreamLayout::BlockSize& size, const QuantiserInput& channel, size_t band);
    // One over a band's step: the gain's step times the band's scale below the largest exponent.
    double InverseStep(int totalGain, int relativeExponent) const;

    std::vector<double> gainSteps;      // 10^(g / 20) for the gains the rate loop reaches
    std::vector<double> exponentScales; // 10^(-e / 16) at e, for exponents e steps below the largest
};

} // namespace wmruntime::wma
