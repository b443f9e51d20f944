// SPDX-License-Identifier: LGPL-2.1-or-later
// The low-pass of low bit rates, from the spectrum around each packet.
#include "wmruntime/wma/BandwidthLimit.h"

#include <algorithm>

#include "wmruntime/wma/DeterministicMath.h"

namespace wmruntime::wma {

namespace {

// Measured with PEAQ on eight clips of game music at 44.1 kHz stereo. At 64 kb/s (0.73 bits per sample and
// channel), leaving out what lies 28 dB below the mean power of the slices under 4 kHz grades +0.2 on the
// mean and +0.7 to +0.9 on the clips whose spectrum falls steeply (a drum clip with bright cymbals -0.5);
// 26 and 30 dB grade a little lower, the loudest slice as the reference instead of the mean lower still. At
// 96 kb/s (1.09 bits) any such limit costs. In between the range widens until it reaches nothing.
const double kLowRateBits = 0.75;
const double kLowRateRange = 28;
const double kFullBandBits = 0.95;
const double kWidestRange = 60;
// The limit never cuts into the bands that carry most of what is heard, whose power is its reference.
const double kLowestLimitHz = 4000;

// How far below the loudest slice a slice is still coded at a rate, dB; 0: no limit.
double RangeAt(int sampleRate, int channels, int64_t bitRate) {
    const double bits = static_cast<double>(bitRate) / (static_cast<double>(channels) * sampleRate);
    if (bits <= kLowRateBits) {
        return kLowRateRange;
    }
    if (bits < kFullBandBits) {
        return kLowRateRange + (kWidestRange - kLowRateRange) * (bits - kLowRateBits) / (kFullBandBits - kLowRateBits);
    }
    return 0;
}

} // namespace

bool BandwidthLimit::ActiveAt(int sampleRate, int channels, int64_t bitRate) {
    return RangeAt(sampleRate, channels, bitRate) > 0;
}

BandwidthLimit::BandwidthLimit(int streamRate, int streamChannels, int64_t bitRate, int frame)
    : sampleRate(streamRate), channels(streamChannels), frameLength(frame),
      range(RangeAt(streamRate, streamChannels, bitRate)), transform(frame), window(Mdct::SineWindow(frame)) {}

BandwidthLimit::Spectrum BandwidthLimit::Measure(const float* const* samples, std::vector<float>* scratch) const {
    Spectrum power{};
    std::vector<float> windowed(2 * static_cast<size_t>(frameLength));
    std::vector<float> coefficients(static_cast<size_t>(frameLength));
    const int perGroup = frameLength / kGroups;
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < 2 * frameLength; ++i) {
            windowed[static_cast<size_t>(i)] = samples[c][i] * window[static_cast<size_t>(i)];
        }
        transform.Forward(windowed.data(), coefficients.data(), scratch);
        for (int k = 0; k < frameLength; ++k) {
            const float value = coefficients[static_cast<size_t>(k)];
            power[static_cast<size_t>(k / perGroup)] += value * value / perGroup;
        }
    }
    return power;
}

int BandwidthLimit::Groups(const std::vector<const Spectrum*>& spectra) const {
    return GroupsWithin(spectra, range);
}

int BandwidthLimit::GroupsAt(const std::vector<const Spectrum*>& spectra, int64_t bitRate) const {
    return GroupsWithin(spectra, RangeAt(sampleRate, channels, bitRate));
}

int BandwidthLimit::GroupsWithin(const std::vector<const Spectrum*>& spectra, double within) const {
    if (within <= 0) {
        return kGroups;
    }
    Spectrum mean{};
    for (const Spectrum* spectrum : spectra) {
        for (int g = 0; g < kGroups; ++g) {
            mean[static_cast<size_t>(g)] += (*spectrum)[static_cast<size_t>(g)];
        }
    }
    const int lowest = std::min(kGroups, static_cast<int>(kLowestLimitHz * 2 * kGroups / sampleRate) + 1);
    double loudest = 0;
    for (int g = 0; g < lowest; ++g) {
        loudest += mean[static_cast<size_t>(g)] / lowest;
    }
    const double floor = loudest * Exp10(-within / 10);
    int groups = kGroups;
    while (groups > lowest && mean[static_cast<size_t>(groups) - 1] < floor) {
        --groups;
    }
    return groups;
}

} // namespace wmruntime::wma
