// SPDX-License-Identifier: LGPL-2.1-or-later
// Uniform quantisation of a block's coefficients by band.
#include "wmruntime/wma/Quantiser.h"

#include <algorithm>
#include <cmath>

#include "wmruntime/wma/DeterministicMath.h"

namespace wmruntime::wma {

namespace {

// Quantisation rounds to the nearest level minus this much of a step: values just over half a step cost a
// code and buy little.
const double kRoundingOffset = 0.08;

// Total gains and exponent distances seen in practice; others are computed when asked for.
const int kTabledGains = 256;
const int kTabledExponents = 256;

double GainStep(int totalGain) {
    return Exp10(totalGain / 20.0);
}

double ExponentScale(int relativeExponent) {
    return Exp10(relativeExponent / 16.0);
}

int Level(float value, double inverseStep, int mostLevel) {
    const double magnitude = std::fabs(value) * inverseStep + (0.5 - kRoundingOffset);
    return value == 0 ? 0 : magnitude < mostLevel ? static_cast<int>(magnitude) : mostLevel;
}

} // namespace

Quantiser::Quantiser() {
    for (int gain = 0; gain < kTabledGains; ++gain) {
        gainSteps.push_back(GainStep(gain));
    }
    for (int below = 0; below < kTabledExponents; ++below) {
        exponentScales.push_back(ExponentScale(-below));
    }
}

double Quantiser::InverseStep(int totalGain, int relativeExponent) const {
    const double gainStep = totalGain >= 0 && totalGain < kTabledGains ? gainSteps[static_cast<size_t>(totalGain)]
                                                                        : GainStep(totalGain);
    const int below = -relativeExponent;
    const double scale = below >= 0 && below < kTabledExponents ? exponentScales[static_cast<size_t>(below)]
                                                                 : ExponentScale(relativeExponent);
    return 1.0 / (gainStep * scale);
}

int Quantiser::Levels(const StreamLayout::BlockSize& size, const QuantiserInput& channel, int totalGain,
                      int levelBits, int* levels) const {
    const int mostLevel = (1 << levelBits) - 1;
    int count = 0;
    for (size_t b = 0; b + 1 < size.bandEdges.size(); ++b) {
        const int from = size.bandEdges[b];
        const int to = CodedEnd(size, channel, b);
        if (to <= from) {
            continue;
        }
        // A band far below the block's largest has a step so fine that only its zeros stay in range.
        const double inverseStep = InverseStep(totalGain, channel.exponents[b] - channel.largest);
        for (int k = from; k < to; ++k) {
            const float value = channel.coefficients[k];
            const int level = Level(value, inverseStep, mostLevel);
            levels[count++] = value < 0 ? -level : level;
        }
    }
    return count;
}

int Quantiser::CodedEnd(const StreamLayout::BlockSize& size, const QuantiserInput& channel, size_t band) {
    const int to = std::min(size.bandEdges[band + 1], size.codedEnd);
    if (!channel.substituted || to <= size.highBandStart || to <= size.bandEdges[band]) {
        return to; // no high part, or nothing coded at all
    }
    // Each high band is the part of one exponent band from the high bands' start on.
    size_t highBand = 0;
    for (size_t b = 0; b < band; ++b) {
        if (std::min(size.bandEdges[b + 1], size.codedEnd) > std::max(size.bandEdges[b], size.highBandStart)) {
            ++highBand;
        }
    }
    return channel.substituted[highBand] ? std::max(size.bandEdges[band], size.highBandStart) : to;
}

int Quantiser::Bits(const StreamLayout::BlockSize& size, const QuantiserInput& channel, int totalGain,
                    int levelBits, const RunLevelCoder& coder) const {
    const int mostLevel = (1 << levelBits) - 1;
    RunLevelCoder::Counter counter(coder, levelBits);
    for (size_t b = 0; b + 1 < size.bandEdges.size(); ++b) {
        const int from = size.bandEdges[b];
        const int to = CodedEnd(size, channel, b);
        if (to <= from) {
            continue;
        }
        const double inverseStep = InverseStep(totalGain, channel.exponents[b] - channel.largest);
        // Rounding is monotonic in the magnitude: a band whose peak rounds to zero is all zeros.
        if (Level(channel.bandPeaks[b], inverseStep, mostLevel) == 0) {
            counter.Zeros(to - from);
            continue;
        }
        // Sixty-four levels at a time, then only the coded ones one by one: between them lie runs of zeros.
        for (int chunk = from; chunk < to; chunk += 64) {
            const int count = std::min(64, to - chunk);
            int chunkLevels[64];
            for (int i = 0; i < count; ++i) {
                chunkLevels[i] = Level(channel.coefficients[chunk + i], inverseStep, mostLevel);
            }
            int next = 0; // the first level of the chunk not yet counted
            ForEachNonZero(chunkLevels, count, [&](int at) {
                counter.Zeros(at - next);
                counter.Level(chunkLevels[at]);
                next = at + 1;
            });
            counter.Zeros(count - next);
        }
    }
    return counter.Finish();
}

} // namespace wmruntime::wma
