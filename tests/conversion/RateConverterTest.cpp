// SPDX-License-Identifier: LGPL-2.1-or-later
// Tests of the rate and width converter: edge cases, equality with a plainly written reference of the same
// algorithm, tone frequency and level, and the output bound over a sweep of rates, widths and lengths.
#include "conversion/RateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "conversion/InterpolationKernel.h"
#include "tests/support/PcmFormat.h"
#include "tests/support/conversion/ReferenceConverter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Little-endian PCM of the given width from signed sample values (8-bit: offset by 128).
std::vector<BYTE> Pcm(WORD bits, const std::vector<int>& samples) {
    std::vector<BYTE> bytes;
    for (int s : samples) {
        const int value = bits == 8 ? s + 128 : s;
        for (int b = 0; b < bits / 8; ++b) {
            bytes.push_back(static_cast<BYTE>((value >> (8 * b)) & 0xFF));
        }
    }
    return bytes;
}

std::vector<int> Samples(WORD bits, const BYTE* bytes, size_t count) {
    std::vector<int> samples;
    const int size = bits / 8;
    for (size_t i = 0; i < count; ++i) {
        int value = 0;
        for (int b = 0; b < size; ++b) {
            value |= bytes[i * size + b] << (8 * b);
        }
        if (bits == 8) {
            value -= 128;
        } else if (value >= 1 << (bits - 1)) {
            value -= 1 << bits;
        }
        samples.push_back(value);
    }
    return samples;
}

// Deterministic test signals and splits.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t Below(uint32_t limit) { return Next() % limit; }
};

std::vector<BYTE> Noise(size_t bytes, uint32_t seed) {
    Random random{seed};
    std::vector<BYTE> data(bytes);
    for (BYTE& b : data) {
        b = static_cast<BYTE>(random.Next());
    }
    return data;
}

struct Outcome {
    std::vector<BYTE> output;
    std::vector<DWORD> produced; // per call
    DWORD maxCarried = 0;
};

// Feeds `input` in calls of the given lengths (cycled), each target sized exactly by EstimateOutputSize
// and followed by guard bytes that must stay untouched.
Outcome Convert(RateConverter& converter, const std::vector<BYTE>& input, const std::vector<DWORD>& lengths,
                DWORD inFrame) {
    Outcome run;
    size_t offset = 0;
    for (size_t call = 0; offset < input.size(); ++call) {
        const DWORD length = std::min<DWORD>(lengths[call % lengths.size()], input.size() - offset);
        const DWORD bound = converter.EstimateOutputSize(length);
        std::vector<BYTE> target(bound + 16, 0xA5);
        DWORD produced = 0, consumed = 0;
        EXPECT_EQ(converter.Process(input.data() + offset, length, target.data(), &produced, &consumed), 0);
        EXPECT_LE(produced, bound);
        EXPECT_EQ(consumed, length / inFrame * inFrame);
        for (DWORD i = bound; i < target.size(); ++i) {
            EXPECT_EQ(target[i], 0xA5) << "overrun at byte " << i - bound << " past the bound";
        }
        run.output.insert(run.output.end(), target.begin(), target.begin() + produced);
        run.produced.push_back(produced);
        run.maxCarried = std::max(run.maxCarried, converter.CarriedFrames());
        offset += length;
    }
    return run;
}

struct Pair {
    WORD channels, inBits;
    DWORD inRate;
    WORD outBits;
    DWORD outRate;
    DWORD frames; // input length
};

// Rate pairs on both sides of every special case: ordinary up- and down-sampling, width changes, ratios
// whose blocks overflow one float area (above 8 with two channels, 16 with one), down-sampling by more
// than the kernel's history, and the extremes that the override allows.
const Pair kPairs[] = {
    {2, 16, 44100, 16, 48000, 20000},  {2, 16, 48000, 16, 44100, 20000}, {1, 16, 48000, 16, 22050, 20000},
    {1, 8, 22050, 24, 48000, 9000},    {2, 24, 96000, 8, 44100, 9000},   {1, 24, 44100, 16, 44100, 3000},
    {2, 8, 44100, 16, 44100, 3000},    {8, 16, 32000, 24, 44100, 3000},  {2, 16, 8000, 16, 96000, 3000},
    {1, 16, 8000, 16, 192000, 3000},   {2, 16, 11025, 16, 96000, 3000},  {1, 16, 96000, 16, 8000, 40000},
    {2, 16, 192000, 16, 11025, 40000}, {1, 16, 1, 16, 192000, 40},       {2, 24, 7, 24, 192000, 40},
    {1, 8, 192000, 8, 1, 700000},
};

TEST(RateConverterTest, EqualsTheReferenceSampleForSample) {
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(::testing::Message() << p.channels << " ch " << p.inBits << "/" << p.inRate << " to "
                                          << p.outBits << "/" << p.outRate);
        const DWORD inFrame = p.channels * p.inBits / 8;
        const std::vector<BYTE> input = Noise(p.frames * inFrame, p.inRate);
        // Calls of a few frames, of exactly one and two blocks, and of odd sizes.
        const std::vector<DWORD> lengths = {3 * inFrame,   256 * inFrame, 5 * inFrame,    511 * inFrame,
                                            512 * inFrame, 1 * inFrame,   1000 * inFrame, 77 * inFrame};
        RateConverter converter;
        const WAVEFORMATEX source = PcmFormat(p.channels, p.inBits, p.inRate);
        const WAVEFORMATEX target = PcmFormat(p.channels, p.outBits, p.outRate);
        ASSERT_EQ(converter.Init(&source, &target), 0);
        const Outcome run = Convert(converter, input, lengths, inFrame);
        EXPECT_LE(run.maxCarried, RateConverter::kHistoryFrames);

        ReferenceConverter reference(p.channels, p.inBits, p.inRate, p.outBits, p.outRate);
        std::vector<BYTE> expected;
        size_t offset = 0;
        for (size_t call = 0; offset < input.size(); ++call) {
            const DWORD length = std::min<DWORD>(lengths[call % lengths.size()], input.size() - offset);
            const std::vector<BYTE> out = reference.Process(input.data() + offset, length);
            ASSERT_EQ(out.size(), run.produced[call]) << "call " << call;
            expected.insert(expected.end(), out.begin(), out.end());
            offset += length;
        }
        ASSERT_EQ(run.output.size(), expected.size());
        EXPECT_TRUE(run.output == expected);
    }
}

// However the input is split, the same frames come out: none lost, none repeated, only the last few
// carried. Splits move the block starts, so times agree to rounding and samples to a step of the width.
TEST(RateConverterTest, SplitsDoNotLoseOrRepeatFrames) {
    const Pair pairs[] = {{2, 16, 44100, 16, 48000, 30000},
                          {1, 16, 8000, 16, 192000, 2000},
                          {1, 16, 96000, 16, 8000, 60000},
                          {1, 16, 1, 16, 192000, 30}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(::testing::Message() << p.inRate << " to " << p.outRate);
        const DWORD inFrame = p.channels * p.inBits / 8;
        std::vector<int> tone;
        for (DWORD i = 0; i < p.frames * p.channels; ++i) {
            tone.push_back(static_cast<int>(12000 * std::sin(0.05 * (i / p.channels))));
        }
        const std::vector<BYTE> input = Pcm(p.inBits, tone);
        const WAVEFORMATEX source = PcmFormat(p.channels, p.inBits, p.inRate);
        const WAVEFORMATEX target = PcmFormat(p.channels, p.outBits, p.outRate);
        RateConverter whole, split;
        ASSERT_EQ(whole.Init(&source, &target), 0);
        ASSERT_EQ(split.Init(&source, &target), 0);
        const Outcome one = Convert(whole, input, {static_cast<DWORD>(input.size())}, inFrame);
        Random random{7};
        std::vector<DWORD> lengths;
        for (int i = 0; i < 64; ++i) {
            lengths.push_back((1 + random.Below(700)) * inFrame);
        }
        const Outcome many = Convert(split, input, lengths, inFrame);
        ASSERT_EQ(many.output.size(), one.output.size());
        const std::vector<int> a = Samples(p.outBits, one.output.data(), one.output.size() / 2);
        const std::vector<int> b = Samples(p.outBits, many.output.data(), many.output.size() / 2);
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
        }
        EXPECT_LE(worst, 1);
        EXPECT_LE(many.maxCarried, RateConverter::kHistoryFrames);
    }
}

// Output frames of the run so far follow the time line: the first at source time 7, then one per step.
TEST(RateConverterTest, OutputCountFollowsTheTimeLine) {
    const Pair pairs[] = {{1, 16, 44100, 16, 48000, 9000},
                          {1, 16, 1, 16, 192000, 20},
                          {1, 16, 192000, 16, 1, 800000},
                          {2, 16, 96000, 16, 8000, 50000}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(::testing::Message() << p.inRate << " to " << p.outRate);
        const DWORD inFrame = p.channels * p.inBits / 8;
        const std::vector<BYTE> input(p.frames * inFrame, 0);
        const WAVEFORMATEX source = PcmFormat(p.channels, p.inBits, p.inRate);
        const WAVEFORMATEX target = PcmFormat(p.channels, p.outBits, p.outRate);
        RateConverter converter;
        ASSERT_EQ(converter.Init(&source, &target), 0);
        const Outcome run = Convert(converter, input, {333 * inFrame, 4 * inFrame, 2048 * inFrame}, inFrame);
        const double step = static_cast<float>(1.0 / (static_cast<double>(p.outRate) / p.inRate));
        const double expected = std::ceil((p.frames - 7) / step);
        EXPECT_NEAR(run.output.size() / (p.channels * p.outBits / 8), expected, 1.0);
    }
}

TEST(RateConverterTest, FirstBlocksOf44100To48000) {
    const WAVEFORMATEX source = PcmFormat(1, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(1, 16, 48000);
    RateConverter converter;
    ASSERT_EQ(converter.Init(&source, &target), 0);
    const std::vector<BYTE> block(512, 0);
    std::vector<BYTE> out(converter.EstimateOutputSize(512));
    DWORD produced = 0, consumed = 0;
    converter.Process(block.data(), 512, out.data(), &produced, &consumed);
    EXPECT_EQ(produced, 272u * 2);
    EXPECT_EQ(converter.CarriedFrames(), 7u);
    for (int i = 0; i < 40; ++i) {
        produced = 0;
        converter.Process(block.data(), 512, out.data(), &produced, &consumed);
        EXPECT_TRUE(produced == 278u * 2 || produced == 279u * 2) << produced;
        EXPECT_LE(converter.CarriedFrames(), 7u);
    }
}

// A call of fewer than 8 frames on a fresh converter yields nothing and keeps them all; the next call
// gives exactly what one call with all the frames would have given.
TEST(RateConverterTest, ShortFirstCallIsCarried) {
    const WAVEFORMATEX source = PcmFormat(2, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(2, 24, 48000);
    const std::vector<BYTE> input = Noise(305 * 4, 3);
    RateConverter split, whole;
    ASSERT_EQ(split.Init(&source, &target), 0);
    ASSERT_EQ(whole.Init(&source, &target), 0);
    std::vector<BYTE> first(split.EstimateOutputSize(20));
    DWORD produced = 0, consumed = 0;
    split.Process(input.data(), 20, first.data(), &produced, &consumed);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(consumed, 20u);
    EXPECT_EQ(split.CarriedFrames(), 5u);
    const Outcome rest = Convert(split, std::vector<BYTE>(input.begin() + 20, input.end()), {300 * 4}, 4);
    const Outcome all = Convert(whole, input, {305 * 4}, 4);
    EXPECT_FALSE(all.output.empty());
    EXPECT_TRUE(rest.output == all.output);
}

TEST(RateConverterTest, ConsumesWholeFramesOnly) {
    const WAVEFORMATEX source = PcmFormat(2, 24, 48000);
    const WAVEFORMATEX target = PcmFormat(2, 16, 44100);
    RateConverter converter;
    ASSERT_EQ(converter.Init(&source, &target), 0);
    const std::vector<BYTE> input = Noise(1003, 5);
    std::vector<BYTE> out(converter.EstimateOutputSize(1003));
    DWORD produced = 0, consumed = 0;
    converter.Process(input.data(), 1003, out.data(), &produced, &consumed);
    EXPECT_EQ(consumed, 1002u);
    EXPECT_EQ(produced % 4, 0u);
}

struct WidthCase {
    const char* name;
    WORD inBits, outBits;
    std::vector<int> in, out;
};

const WidthCase kWidthCases[] = {
    {"16 to 24 multiplies by 256",
     16,
     24,
     {-32768, -1, 0, 1, 12345, 32767},
     {-8388608, -256, 0, 256, 3160320, 8388352}},
    {"24 to 16 truncates toward zero",
     24,
     16,
     {-1, -257, -256, 255, 256, 8388607, -8388608},
     {0, -1, -1, 0, 1, 32767, -32768}},
    {"8 to 16", 8, 16, {0, -128, 127, -1}, {0, -32768, 32512, -256}},
    {"16 to 8 truncates toward zero", 16, 8, {-32768, -257, -255, 255, 256, 32767}, {-128, -1, 0, 0, 1, 127}},
    {"8 to 24", 8, 24, {-128, 1, 127}, {-8388608, 65536, 8323072}},
    {"24 to 8", 24, 8, {-65537, -65536, 65535, 8388607}, {-1, -1, 0, 127}},
};

TEST(RateConverterTest, WidthOnlyConversionIsExact) {
    for (const WidthCase& c : kWidthCases) {
        SCOPED_TRACE(c.name);
        const WAVEFORMATEX source = PcmFormat(1, c.inBits, 44100);
        const WAVEFORMATEX target = PcmFormat(1, c.outBits, 44100);
        RateConverter converter;
        ASSERT_EQ(converter.Init(&source, &target), 0);
        const std::vector<BYTE> input = Pcm(c.inBits, c.in);
        std::vector<BYTE> out(converter.EstimateOutputSize(input.size()));
        DWORD produced = 0, consumed = 0;
        converter.Process(input.data(), input.size(), out.data(), &produced, &consumed);
        EXPECT_EQ(consumed, input.size());
        ASSERT_EQ(produced, c.out.size() * c.outBits / 8);
        EXPECT_EQ(Samples(c.outBits, out.data(), c.out.size()), c.out);
    }
}

TEST(RateConverterTest, SixteenTo24BitsOf500Frames) {
    std::vector<int> samples;
    for (int i = 0; i < 500; ++i) {
        samples.push_back(i * 131 - 32768);
    }
    const WAVEFORMATEX source = PcmFormat(1, 16, 22050);
    const WAVEFORMATEX target = PcmFormat(1, 24, 22050);
    RateConverter converter;
    ASSERT_EQ(converter.Init(&source, &target), 0);
    const std::vector<BYTE> input = Pcm(16, samples);
    ASSERT_EQ(input.size(), 1000u);
    std::vector<BYTE> out(converter.EstimateOutputSize(1000));
    DWORD produced = 0, consumed = 0;
    converter.Process(input.data(), 1000, out.data(), &produced, &consumed);
    EXPECT_EQ(produced, 1500u);
    EXPECT_EQ(consumed, 1000u);
    const std::vector<int> wide = Samples(24, out.data(), 500);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(wide[i], samples[i] * 256) << i;
    }
}

// The first output at position 0 reads frames 0..7 with the kernel's whole-frame entries; signs matching
// those entries at full scale sum to more than 1 and clamp.
TEST(RateConverterTest, ResampledOvershootClamps) {
    const std::vector<int> frames = {32767, -32768, 32767, 32767, 32767, -32768, 32767, 0};
    for (WORD bits : {16, 24}) {
        const WAVEFORMATEX source = PcmFormat(1, 16, 44100);
        const WAVEFORMATEX target = PcmFormat(1, bits, 48000);
        RateConverter converter;
        ASSERT_EQ(converter.Init(&source, &target), 0);
        const std::vector<BYTE> input = Pcm(16, frames);
        std::vector<BYTE> out(converter.EstimateOutputSize(input.size()));
        DWORD produced = 0, consumed = 0;
        converter.Process(input.data(), input.size(), out.data(), &produced, &consumed);
        ASSERT_GE(produced, bits / 8u);
        EXPECT_EQ(Samples(bits, out.data(), 1)[0], bits == 16 ? 32767 : 0x7FFFFF);
    }
}

TEST(RateConverterTest, EstimateOutputSize) {
    struct Case {
        WORD inBits;
        DWORD inRate;
        WORD outBits;
        DWORD outRate, length, bound;
    };
    const Case cases[] = {
        {16, 44100, 16, 48000, 4096, 5482},
        {16, 48000, 16, 44100, 4096, 3763 + 1024},
        {16, 44100, 24, 44100, 1000, 1500 + 1024},
        {16, 44100, 16, 44100, 1000, 1000 + 1024},
        {8, 1, 24, 192000, 1, 576000 + 1024},
        {8, 1, 24, 192000, 8000, RateConverter::kUnbounded},
        // Products that no longer fit 32 bits are taken in full.
        {24, 300000000, 24, 150000000, 1000, 500 + 1024},
    };
    for (const Case& c : cases) {
        const WAVEFORMATEX source = PcmFormat(2, c.inBits, c.inRate);
        const WAVEFORMATEX target = PcmFormat(2, c.outBits, c.outRate);
        RateConverter converter;
        ASSERT_EQ(converter.Init(&source, &target), 0);
        EXPECT_EQ(converter.EstimateOutputSize(c.length), c.bound) << c.inRate << " to " << c.outRate;
    }
}

TEST(RateConverterTest, InitRefusesWhatItCannotConvert) {
    struct Case {
        const char* name;
        WAVEFORMATEX source, target;
    };
    const Case cases[] = {
        {"12-bit source", PcmFormat(2, 12, 44100), PcmFormat(2, 16, 48000)},
        {"32-bit target", PcmFormat(2, 16, 44100), PcmFormat(2, 32, 44100)},
        {"0-bit target", PcmFormat(1, 16, 44100), PcmFormat(1, 0, 44100)},
        {"rate 0 in", PcmFormat(1, 16, 0), PcmFormat(1, 16, 44100)},
        {"rate 0 out", PcmFormat(1, 16, 44100), PcmFormat(1, 16, 0)},
        {"no channels", PcmFormat(0, 16, 44100), PcmFormat(0, 16, 48000)},
        {"channel counts differ", PcmFormat(1, 16, 44100), PcmFormat(2, 16, 48000)},
        {"more channels than the areas hold", PcmFormat(9, 16, 44100), PcmFormat(9, 16, 48000)},
    };
    for (const Case& c : cases) {
        RateConverter converter;
        EXPECT_EQ(converter.Init(&c.source, &c.target), -1) << c.name;
    }
}

TEST(RateConverterTest, ResetEndsTheRun) {
    const WAVEFORMATEX source = PcmFormat(1, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(1, 16, 48000);
    RateConverter converter;
    ASSERT_EQ(converter.Init(&source, &target), 0);
    const std::vector<BYTE> input = Noise(1000, 9);
    std::vector<BYTE> out(converter.EstimateOutputSize(1000));
    DWORD produced = 0, consumed = 0;
    converter.Process(input.data(), 1000, out.data(), &produced, &consumed);
    EXPECT_GT(converter.CarriedFrames(), 0u);
    converter.Reset();
    EXPECT_EQ(converter.CarriedFrames(), 0u);
    // Nothing differs any more: a copy limited by the room given.
    produced = 10;
    converter.Process(input.data(), 1000, out.data(), &produced, &consumed);
    EXPECT_EQ(produced, 10u);
    EXPECT_EQ(consumed, 10u);
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + 10, out.begin()));
}

// The bound holds, nothing is written past it and at most 7 frames are carried, for every pair of rates
// the override allows, every width pair and lengths around every block size.
TEST(RateConverterTest, BoundHoldsOverASweep) {
    const DWORD rates[] = {1, 7, 8000, 11025, 22050, 44100, 44101, 48000, 96000, 192000};
    const WORD widths[] = {8, 16, 24};
    Random random{11};
    for (DWORD inRate : rates) {
        for (DWORD outRate : rates) {
            for (WORD channels : {1, 2}) {
                const WORD inBits = widths[random.Below(3)], outBits = widths[random.Below(3)];
                if (inRate == outRate && inBits == outBits) {
                    continue;
                }
                SCOPED_TRACE(::testing::Message() << channels << " ch " << inBits << "/" << inRate << " to "
                                                  << outBits << "/" << outRate);
                const DWORD inFrame = channels * inBits / 8;
                // Keep each call's output within about a hundred kilobytes.
                const double factor =
                    static_cast<double>(outBits) * outRate / (static_cast<double>(inBits) * inRate);
                // Capped before the conversion: for a large reduction the bound is beyond 32 bits.
                const DWORD most =
                    std::max<DWORD>(inFrame, static_cast<DWORD>(std::min<double>(100000 / factor, 1u << 30)));
                std::vector<DWORD> lengths;
                for (DWORD frames : {1u, 7u, 8u, 255u, 256u, 511u, 512u, 513u, 1023u}) {
                    lengths.push_back(std::min(most, frames * inFrame));
                }
                lengths.push_back(std::min(most, inFrame + 1));
                lengths.push_back(1 + random.Below(most));
                const WAVEFORMATEX source = PcmFormat(channels, inBits, inRate);
                const WAVEFORMATEX target = PcmFormat(channels, outBits, outRate);
                RateConverter converter;
                ASSERT_EQ(converter.Init(&source, &target), 0);
                DWORD total = 0;
                for (DWORD length : lengths) {
                    total += length;
                }
                const Outcome run = Convert(converter, Noise(total, inRate + outRate), lengths, inFrame);
                EXPECT_LE(run.maxCarried, RateConverter::kHistoryFrames);
            }
        }
    }
}

// Hann-windowed single-bin DFT of one channel: amplitude and phase at a frequency.
struct Bin {
    double amplitude, phase;
};

Bin Goertzel(const std::vector<int>& samples, size_t first, size_t count, double frequency, double rate,
             double fullScale) {
    double re = 0, im = 0, weight = 0;
    for (size_t n = 0; n < count; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * n / (count - 1));
        const double angle = 2 * kPi * frequency * static_cast<double>(first + n) / rate;
        re += w * samples[first + n] * std::cos(angle);
        im -= w * samples[first + n] * std::sin(angle);
        weight += w;
    }
    return {2 * std::hypot(re, im) / weight / fullScale, std::atan2(im, re)};
}

double KernelResponse(double frequency) {
    double sum = 0;
    for (int n = 0; n < kKernelSize; ++n) {
        sum += InterpolationKernel[n] * std::cos(2 * kPi * frequency * (n - kKernelSize / 2) / kKernelPhases);
    }
    const double x = kPi * frequency / kKernelPhases;
    return sum / kKernelPhases * std::pow(std::sin(x) / x, 2);
}

struct ToneCase {
    DWORD inRate, outRate;
    double frequency; // Hz
};

// A tone keeps its frequency (the phase advances as the nominal frequency predicts, to within 0.01 Hz) and
// its level (within 0.05 dB of the kernel's response at that frequency of the source rate).
TEST(RateConverterTest, TonesKeepFrequencyAndLevel) {
    const ToneCase cases[] = {{44100, 48000, 1000},
                              {44100, 48000, 9000},
                              {44100, 48000, 15000},
                              {48000, 22050, 1000},
                              {48000, 22050, 7000}};
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, " << c.inRate << " to " << c.outRate);
        const double amplitude = 0.5;
        std::vector<int> tone;
        for (DWORD n = 0; n < 2 * c.inRate; ++n) {
            tone.push_back(static_cast<int>(
                std::lround(amplitude * 32767 * std::sin(2 * kPi * c.frequency * n / c.inRate))));
        }
        const std::vector<BYTE> input = Pcm(16, tone);
        const WAVEFORMATEX source = PcmFormat(1, 16, c.inRate);
        const WAVEFORMATEX target = PcmFormat(1, 16, c.outRate);
        RateConverter converter;
        ASSERT_EQ(converter.Init(&source, &target), 0);
        const Outcome run = Convert(converter, input, {8192}, 2);
        const std::vector<int> out = Samples(16, run.output.data(), run.output.size() / 2);
        const size_t window = c.outRate / 2, gap = c.outRate / 2;
        ASSERT_GE(out.size(), 1000 + gap + window);
        const Bin a = Goertzel(out, 1000, window, c.frequency, c.outRate, 32768);
        const Bin b = Goertzel(out, 1000 + gap, window, c.frequency, c.outRate, 32768);
        const double expected =
            20 * std::log10(amplitude * std::fabs(KernelResponse(c.frequency / c.inRate)));
        EXPECT_NEAR(20 * std::log10(a.amplitude), expected, 0.05);
        EXPECT_NEAR(20 * std::log10(b.amplitude), expected, 0.05);
        // The bins are referred to absolute output time, so a steady tone keeps one phase.
        const double drift = std::remainder(b.phase - a.phase, 2 * kPi);
        EXPECT_LT(std::fabs(drift / (2 * kPi * gap / c.outRate)), 0.01);
    }
}

} // namespace
