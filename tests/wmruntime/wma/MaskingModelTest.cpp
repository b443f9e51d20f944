// SPDX-License-Identifier: LGPL-2.1-or-later
// The masking model against the psychoacoustics it follows: the threshold in quiet where Terhardt's curve
// puts it, simultaneous masking that falls with distance (steeper below a masker than above), noise maskers
// hiding more than tones, and post- and pre-masking in time. Spectra come from a direct orthonormal MDCT of
// generated signals, in the scale the model's header states.
#include "wmruntime/wma/MaskingModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using wmruntime::wma::BlockMask;
using wmruntime::wma::MaskingModel;

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// X[k] = sqrt(2/N) sum w[n] x[n] cos(pi/N (n + 1/2 + N/2)(k + 1/2)) with the sine window, over 2N samples.
std::vector<float> Mdct(const std::vector<double>& samples) {
    const int n = static_cast<int>(samples.size()) / 2;
    std::vector<float> spectrum(n);
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i < 2 * n; ++i)
            sum += std::sin(kPi * (i + 0.5) / (2 * n)) * samples[i] * std::cos(kPi / n * (i + 0.5 + n / 2.0) * (k + 0.5));
        spectrum[k] = static_cast<float>(std::sqrt(2.0 / n) * sum);
    }
    return spectrum;
}

std::vector<float> ToneSpectrum(int blockLength, double hz, double amplitude) {
    std::vector<double> samples(2 * blockLength);
    for (int i = 0; i < 2 * blockLength; ++i)
        samples[i] = amplitude * std::sin(2 * kPi * hz * i / kRate + 0.3);
    return Mdct(samples);
}

// Deterministic Gaussian noise (sum of twelve uniforms) on the lines [first, end), scaled to a total energy.
std::vector<float> NoiseSpectrum(int blockLength, int first, int end, double energy) {
    std::vector<float> spectrum(blockLength, 0.0f);
    uint32_t state = 12345;
    double sum = 0;
    for (int k = first; k < end; ++k) {
        double value = -6;
        for (int i = 0; i < 12; ++i) {
            state = state * 1664525u + 1013904223u;
            value += state / 4294967296.0;
        }
        spectrum[k] = static_cast<float>(value);
        sum += value * value;
    }
    for (int k = first; k < end; ++k)
        spectrum[k] = static_cast<float>(spectrum[k] * std::sqrt(energy / sum));
    return spectrum;
}

// Every line of the same power (signs alternating): noise's expected spectrum without its randomness.
std::vector<float> FlatSpectrum(int blockLength, double linePower) {
    std::vector<float> spectrum(blockLength);
    for (int k = 0; k < blockLength; ++k)
        spectrum[k] = static_cast<float>((k % 2 ? -1 : 1) * std::sqrt(linePower));
    return spectrum;
}

double Energy(const std::vector<float>& spectrum) {
    double sum = 0;
    for (float x : spectrum)
        sum += static_cast<double>(x) * x;
    return sum;
}

std::vector<int> UniformBands(int blockLength, int linesPerBand) {
    std::vector<int> edges;
    for (int k = 0; k <= blockLength; k += linesPerBand)
        edges.push_back(k);
    return edges;
}

// The allowed noise of every band.
std::vector<float> Allowed(const MaskingModel& model, const std::vector<float>& spectrum, const std::vector<int>& edges,
                           const BlockMask& previous = {}, BlockMask* next = nullptr) {
    std::vector<float> noise(edges.size() - 1, -1.0f);
    const BlockMask mask = model.Mask(spectrum.data(), static_cast<int>(spectrum.size()), previous, edges.data(),
                                      static_cast<int>(noise.size()), noise.data());
    if (next)
        *next = mask;
    return noise;
}

// The allowed noise of a block that follows a block of the same spectrum: no onset.
std::vector<float> Steady(const MaskingModel& model, const std::vector<float>& spectrum, const std::vector<int>& edges) {
    BlockMask before;
    Allowed(model, spectrum, edges, {}, &before);
    return Allowed(model, spectrum, edges, before);
}

double Decibels(double ratio) { return 10 * std::log10(ratio); }

// The band of a frequency, for bands of linesPerBand lines in a block of blockLength lines.
int BandOf(double hz, int blockLength, int linesPerBand) {
    return static_cast<int>(hz / (kRate / 2.0 / blockLength)) / linesPerBand;
}

TEST(MaskingModelTest, SilenceAllowsTheThresholdInQuiet) {
    // Terhardt's threshold in quiet (dB SPL) at the centres of 10 Hz wide lines (48 kHz, 2400 lines), with a
    // full-scale sine at 92 dB SPL, held at 30 dB at the top (16 kHz: 66 dB on the curve); a one-line band's
    // noise may reach it.
    struct Case {
        double hz;
        double threshold_dB;
    };
    const Case cases[] = {{105, 22.073}, {505, 6.228}, {1005, 3.351}, {3305, -4.982}, {8005, 4.796}, {12005, 21.269}, {16005, 30}};
    constexpr int kRate48 = 48000;
    constexpr int kLength = 2400;
    MaskingModel model(kRate48);
    const std::vector<float> silence(kLength, 0.0f);
    for (const Case& c : cases) {
        const int line = static_cast<int>(c.hz / 10);
        const std::vector<int> edges = {0, line, line + 1};
        const std::vector<float> noise = Allowed(model, silence, edges);
        EXPECT_NEAR(92 + Decibels(noise[1] / kLength / 0.5), c.threshold_dB, 0.01) << c.hz << " Hz";
    }
    // A band wider than a critical band holds that threshold's power in each critical band it spans.
    const std::vector<int> wide = {0, 300, 900}; // 3 to 9 kHz: 15.7 to 21.5 Bark
    const double perBand = Allowed(model, silence, wide)[1] / kLength / 0.5;
    EXPECT_NEAR(92 + Decibels(perBand), -4.982 + Decibels(21.486 - 15.686), 0.01);
}

TEST(MaskingModelTest, AToneMasksMostNearItAndMoreAboveThanBelow) {
    constexpr int kLength = 1024;
    constexpr int kLines = 4;
    MaskingModel model(kRate);
    const std::vector<int> edges = UniformBands(kLength, kLines);
    const std::vector<float> quiet = Allowed(model, std::vector<float>(kLength, 0.0f), edges);
    const std::vector<float> tone = ToneSpectrum(kLength, 1000, 0.5);
    const std::vector<float> masked = Steady(model, tone, edges);
    auto gain = [&](double hz) {
        const int band = BandOf(hz, kLength, kLines);
        return Decibels(masked[band] / quiet[band]);
    };
    // 1 kHz is 8.5 Bark; 700 Hz and 1380 Hz lie 2 Bark below and above, 2.6 kHz 6 Bark above.
    EXPECT_GT(gain(1000), 40);
    EXPECT_GT(gain(1100), gain(1380));
    EXPECT_GT(gain(1380), gain(2600));
    EXPECT_GT(gain(1380), gain(700) + 10) << "masking reaches further upwards than downwards";
    EXPECT_NEAR(gain(12000), 0, 0.01) << "far from the tone only the threshold in quiet is left";
    // The noise allowed next to the tone stays well below the tone itself.
    EXPECT_LT(masked[BandOf(1000, kLength, kLines)], Energy(tone) / 10);
}

TEST(MaskingModelTest, NoiseMasksMoreThanAToneOfTheSameEnergy) {
    constexpr int kLength = 1024;
    constexpr int kLines = 8;
    MaskingModel model(kRate);
    const std::vector<int> edges = UniformBands(kLength, kLines);
    const double lineHz = kRate / 2.0 / kLength;
    // Not in low bands: there a critical band holds only a few MDCT lines, and one block cannot tell a
    // noise that narrow from a tone.
    for (double hz : {2000.0, 4000.0, 8000.0}) {
        const std::vector<float> tone = ToneSpectrum(kLength, hz, 0.3);
        // The classic noise masker: a critical band wide (Zwicker's 100 Hz below 500 Hz, a fifth of the
        // frequency above), centred on the tone.
        const double width = std::max(100.0, hz / 5);
        const std::vector<float> noise = NoiseSpectrum(kLength, static_cast<int>((hz - width / 2) / lineHz),
                                                       static_cast<int>((hz + width / 2) / lineHz), Energy(tone));
        const int band = BandOf(hz, kLength, kLines);
        const double difference = Decibels(Steady(model, noise, edges)[band] / Steady(model, tone, edges)[band]);
        // The offsets of pure noise and a pure tone lie 9 dB apart; a tone read in one block is never wholly
        // tonal, nor a noise wholly flat.
        EXPECT_GT(difference, 3) << hz << " Hz";
    }
}

TEST(MaskingModelTest, PostMaskingDecaysToTheThresholdInQuiet) {
    constexpr int kLength = 256; // 5.8 ms blocks
    constexpr int kLines = 8;
    MaskingModel model(kRate);
    const std::vector<int> edges = UniformBands(kLength, kLines);
    const std::vector<float> silence(kLength, 0.0f);
    const std::vector<float> quiet = Allowed(model, silence, edges);
    BlockMask mask;
    Allowed(model, FlatSpectrum(kLength, 0.01), edges, {}, &mask);
    std::vector<double> dropAfterFourBlocks;
    for (double hz : {300.0, 4000.0}) {
        const int band = BandOf(hz, kLength, kLines);
        BlockMask state = mask;
        std::vector<double> gains;
        for (int block = 0; block < 50; ++block) // 290 ms of silence
            gains.push_back(Decibels(Allowed(model, silence, edges, state, &state)[band] / quiet[band]));
        EXPECT_GT(gains[0], 20) << hz << " Hz: right after the masker";
        for (size_t i = 1; i < gains.size(); ++i)
            EXPECT_TRUE(gains[i] < gains[i - 1] || gains[i] == 0) << hz << " Hz, block " << i;
        EXPECT_EQ(gains.back(), 0) << hz << " Hz: the masking is gone";
        dropAfterFourBlocks.push_back(gains[0] - gains[4]);
    }
    EXPECT_LT(dropAfterFourBlocks[0], dropAfterFourBlocks[1]) << "low frequencies stay masked longer";
}

TEST(MaskingModelTest, AnOnsetHidesLessNoiseTheLongerItsBlock) {
    MaskingModel model(kRate);
    std::vector<double> onsetLoss;
    for (int length : {128, 512, 2048}) {
        const std::vector<int> edges = UniformBands(length, length / 64);
        const std::vector<float> noise = FlatSpectrum(length, 0.01);
        BlockMask afterSilence;
        Allowed(model, std::vector<float>(length, 0.0f), edges, {}, &afterSilence);
        BlockMask steady;
        Allowed(model, noise, edges, afterSilence, &steady);
        const int band = BandOf(4000, length, length / 64);
        const double onset = Allowed(model, noise, edges, afterSilence)[band];
        const double held = Allowed(model, noise, edges, steady)[band];
        onsetLoss.push_back(Decibels(held / onset));
    }
    EXPECT_LT(onsetLoss[0], 4) << "a 3 ms block's noise is pre-masked";
    EXPECT_GT(onsetLoss[1], onsetLoss[0]);
    EXPECT_GT(onsetLoss[2], 30) << "a 46 ms block's noise would be heard before the onset";
}

TEST(MaskingModelTest, BlocksOfAnyLengthFollowEachOther) {
    // The carried masking lives on the model's own grid: a long block's masking carries into short blocks and
    // back, and a steady signal is allowed the same noise power whatever its block length.
    MaskingModel model(kRate);
    auto noiseOf = [](int length) { return FlatSpectrum(length, 0.01); };
    BlockMask state;
    Allowed(model, noiseOf(2048), UniformBands(2048, 64), {}, &state);
    double firstPower = -1;
    for (int length : {2048, 128, 256, 2048, 512}) {
        const std::vector<int> edges = UniformBands(length, length / 32);
        const std::vector<float> allowed = Allowed(model, noiseOf(length), edges, state, &state);
        const double power = allowed[BandOf(8000, length, length / 32)] / length;
        if (firstPower < 0)
            firstPower = power;
        EXPECT_NEAR(Decibels(power / firstPower), 0, 3) << length;
    }
}

} // namespace
