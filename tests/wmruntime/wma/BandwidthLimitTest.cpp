// SPDX-License-Identifier: LGPL-2.1-or-later
// The bandwidth limit of low bit rates: which rates have one, where it cuts a spectrum (never below 4 kHz,
// and never under a loud slice however high), by a packet's own rate, and that a frame's measured spectrum
// peaks where its tone is.
#include "wmruntime/wma/BandwidthLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using wmruntime::wma::BandwidthLimit;
using Spectrum = BandwidthLimit::Spectrum;

constexpr int kGroups = BandwidthLimit::kGroups;
constexpr double kPi = 3.14159265358979323846;

TEST(BandwidthLimit, LimitsOnlyTheRatesThatCannotCodeTheWholeSpectrum) {
    struct Case {
        int sampleRate;
        int channels;
        int64_t bitRate;
        bool limited;
    };
    const Case cases[] = {
        {44100, 2, 64000, true},   {44100, 2, 80000, true},  {44100, 1, 32000, true},
        {44100, 2, 96000, false},  {44100, 2, 128000, false}, {48000, 2, 192000, false},
        {22050, 2, 32000, true},   {8000, 1, 24000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BandwidthLimit(c.sampleRate, c.channels, c.bitRate, 2048).Active(), c.limited)
            << c.sampleRate << " Hz, " << c.channels << " channels, " << c.bitRate << " b/s";
    }
    Spectrum falling{};
    for (int g = 0; g < kGroups; ++g) {
        falling[static_cast<size_t>(g)] = static_cast<float>(std::pow(10.0, -g / 2.0));
    }
    EXPECT_EQ(BandwidthLimit(44100, 2, 128000, 2048).Groups({&falling}), kGroups) << "a full-band rate codes all";
}

TEST(BandwidthLimit, CutsWhereTheSpectrumStaysFarBelowItsLowerPart) {
    // 44.1 kHz at 64 kb/s: slices of 345 Hz, the first 12 (to 4.1 kHz) the reference.
    const BandwidthLimit limit(44100, 2, 64000, 2048);
    struct Case {
        const char* what;
        std::function<double(int)> decibels; // per slice, relative to the slices below 4 kHz
        int groups;
    };
    const Case cases[] = {
        {"flat", [](int) { return 0.0; }, kGroups},
        {"falling 2.5 dB a slice from 4 kHz: past 28 dB down from slice 24", [](int g) { return g < 12 ? 0.0 : -2.5 * (g - 12); }, 24},
        {"silent from 4 kHz: cut at 4 kHz, not lower", [](int g) { return g < 12 ? 0.0 : -120.0; }, 12},
        {"silent from 1 kHz: still 4 kHz", [](int g) { return g < 3 ? 10.0 : -120.0; }, 12},
        {"one loud slice high up keeps all below it", [](int g) { return g < 12 || g == 50 ? 0.0 : -60.0; }, 51},
    };
    for (const Case& c : cases) {
        Spectrum spectrum{};
        for (int g = 0; g < kGroups; ++g) {
            spectrum[static_cast<size_t>(g)] = static_cast<float>(std::pow(10.0, c.decibels(g) / 10));
        }
        // Spread over several frames, half of them silent: only the mean counts.
        const Spectrum silence{};
        EXPECT_EQ(limit.Groups({&spectrum, &silence, &spectrum, &silence}), c.groups) << c.what;
    }
}

// A packet whose rate is not the stream's is judged by its own: the higher, the less is cut, and at the
// stream's rate as the stream's limit cuts.
TEST(BandwidthLimit, JudgesAPacketByItsOwnRate) {
    const BandwidthLimit limit(44100, 2, 64000, 2048);
    Spectrum spectrum{};
    for (int g = 0; g < kGroups; ++g) {
        spectrum[static_cast<size_t>(g)] = static_cast<float>(std::pow(10.0, (g < 12 ? 0.0 : -1.0 * (g - 12)) / 10));
    }
    const std::vector<const Spectrum*> spectra = {&spectrum};
    EXPECT_EQ(limit.GroupsAt(spectra, 64000), limit.Groups(spectra));
    EXPECT_EQ(limit.GroupsAt(spectra, 48000), limit.Groups(spectra)) << "the lowest rates cut alike";
    int last = limit.Groups(spectra);
    for (int64_t rate : {72000, 78000, 84000}) {
        const int groups = limit.GroupsAt(spectra, rate);
        EXPECT_GT(groups, last) << rate << " b/s";
        last = groups;
    }
    EXPECT_EQ(limit.GroupsAt(spectra, 96000), kGroups);
}

TEST(BandwidthLimit, MeasuresAToneInItsSlice) {
    const int frame = 2048;
    const BandwidthLimit limit(44100, 2, 64000, frame);
    for (double hz : {1000.0, 9000.0, 15000.0}) {
        std::vector<std::vector<float>> channels(2, std::vector<float>(2 * frame));
        for (int i = 0; i < 2 * frame; ++i) {
            channels[0][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * kPi * hz * i / 44100));
        }
        const float* samples[] = {channels[0].data(), channels[1].data()};
        std::vector<float> scratch;
        const Spectrum spectrum = limit.Measure(samples, &scratch);
        const int loudest = static_cast<int>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
        EXPECT_EQ(loudest, static_cast<int>(hz / (22050.0 / kGroups))) << hz << " Hz";
    }
}

} // namespace
