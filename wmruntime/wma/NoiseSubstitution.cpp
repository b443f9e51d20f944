// SPDX-License-Identifier: LGPL-2.1-or-later
// Which high bands become the decoder's noise, at what gain, and their bits.
#include "wmruntime/wma/NoiseSubstitution.h"

#include <algorithm>
#include <cmath>

#include "wmruntime/wma/DeterministicMath.h"
#include "wmruntime/wma/Tables.h"

namespace wmruntime::wma {

namespace {

// A band whose coded signal-to-noise ratio would stay below this (dB) quantises to zeros: a hole in the
// spectrum, which noise of the band's loudness fills. Measured with PEAQ on game music: at 44.1 kHz stereo
// 32 kb/s +0.2 on the mean over coding every band, mono 24 kb/s +0.09 (drums +0.4); from -12 dB down the
// grades stay the same, while bands up to 0 or +3 dB as noise grade below coding them all.
const double kMostSubstitutedSnr = -12;
// The first gain's plain number reaches these; a band whose noise would need a gain below the lowest is
// quieter than any noise the decoder makes of it, so it stays coded.
const int kLowestGain = -kFirstNoiseGainOffset;
const int kHighestGain = (1 << kFirstNoiseGainBits) - 1 - kFirstNoiseGainOffset;
const int kLargestGainStep = kNoiseGainCodeOffset;

struct HighBand {
    int from = 0;     // first coefficient
    int to = 0;       // one past the last
    int exponent = 0; // the coded exponent of the band that holds it
    double power = 0; // mean square of its coefficients
};

std::vector<HighBand> HighBands(const StreamLayout::BlockSize& size, const float* coefficients,
                                const int* exponents) {
    std::vector<HighBand> bands;
    int from = size.highBandStart;
    size_t exponentBand = 0;
    for (int width : size.highBands) {
        HighBand band;
        band.from = from;
        band.to = from + width;
        while (exponentBand + 2 < size.bandEdges.size() && size.bandEdges[exponentBand + 1] <= from) {
            ++exponentBand;
        }
        band.exponent = exponents[exponentBand];
        double sum = 0;
        for (int k = band.from; k < band.to; ++k) {
            sum += static_cast<double>(coefficients[k]) * coefficients[k];
        }
        band.power = sum / width;
        bands.push_back(band);
        from = band.to;
    }
    return bands;
}

} // namespace

void NoiseSubstitution::Choose(const StreamLayout::BlockSize& size, const float* coefficients,
                               const int* exponents, int largest, int totalGain, NoiseBands* chosen) {
    const std::vector<HighBand> bands = HighBands(size, coefficients, exponents);
    chosen->substituted.assign(bands.size(), 0);
    chosen->gains.assign(bands.size(), 0);
    // Uniform quantisation at step s leaves s^2 / 12 of noise per coefficient.
    const double limit = Exp10(kMostSubstitutedSnr / 10) / 12;
    for (size_t j = 0; j < bands.size(); ++j) {
        const double step = Exp10(totalGain / 20.0 + (bands[j].exponent - largest) / 16.0);
        chosen->substituted[j] = bands[j].power > 0 && bands[j].power < limit * step * step ? 1 : 0;
    }
    // The gains depend on the last noise band, which a band dropped for a gain out of reach changes.
    for (bool changed = true; changed;) {
        changed = false;
        int lastExponent = 0;
        for (size_t j = 0; j < bands.size(); ++j) {
            if (chosen->substituted[j]) {
                lastExponent = bands[j].exponent;
            }
        }
        for (size_t j = 0; j < bands.size(); ++j) {
            if (!chosen->substituted[j]) {
                continue;
            }
            const double gain =
                10 * Log10(bands[j].power) - 1.25 * (2 * bands[j].exponent - lastExponent - largest);
            const int rounded = static_cast<int>(std::floor(gain + 0.5));
            if (rounded < kLowestGain) {
                chosen->substituted[j] = 0;
                changed = true;
            }
            chosen->gains[j] = rounded;
        }
    }
    // Each gain within reach of the one before: the first's plain number, then the codes' steps.
    bool first = true;
    int previous = 0;
    for (size_t j = 0; j < bands.size(); ++j) {
        if (!chosen->substituted[j]) {
            continue;
        }
        int& gain = chosen->gains[j];
        gain = first ? std::clamp(gain, kLowestGain, kHighestGain)
                     : std::clamp(gain, previous - kLargestGainStep, previous + kLargestGainStep);
        previous = gain;
        first = false;
    }
}

int NoiseSubstitution::GainBits(const NoiseBands& bands) {
    int bits = 0;
    bool first = true;
    int previous = 0;
    for (size_t j = 0; j < bands.substituted.size(); ++j) {
        if (bands.substituted[j]) {
            bits += first ? kFirstNoiseGainBits
                          : kNoiseGainCodes[bands.gains[j] - previous + kNoiseGainCodeOffset].length;
            previous = bands.gains[j];
            first = false;
        }
    }
    return bits;
}

void NoiseSubstitution::WriteFlags(const NoiseBands& bands, BitWriter* out) {
    for (uint8_t substituted : bands.substituted) {
        out->PutBit(substituted);
    }
}

void NoiseSubstitution::WriteGains(const NoiseBands& bands, BitWriter* out) {
    bool first = true;
    int previous = 0;
    for (size_t j = 0; j < bands.substituted.size(); ++j) {
        if (bands.substituted[j]) {
            if (first) {
                out->Put(static_cast<uint32_t>(bands.gains[j] + kFirstNoiseGainOffset), kFirstNoiseGainBits);
            } else {
                out->Put(kNoiseGainCodes[bands.gains[j] - previous + kNoiseGainCodeOffset]);
            }
            previous = bands.gains[j];
            first = false;
        }
    }
}

} // namespace wmruntime::wma
