// SPDX-License-Identifier: LGPL-2.1-or-later
// Tests of the own-conversion converter: its formats, bounds and failures, the channel steps at each width,
// and the two steps together.
#include "conversion/FormatConverter.h"
#include "tests/support/PcmFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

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

std::vector<int> Samples(WORD bits, const std::vector<BYTE>& bytes) {
    std::vector<int> samples;
    const size_t size = bits / 8;
    for (size_t i = 0; i + size <= bytes.size(); i += size) {
        int value = 0;
        for (size_t b = 0; b < size; ++b) {
            value |= bytes[i + b] << (8 * b);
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

// Converts with a target of exactly the bound; returns the produced bytes.
std::vector<BYTE> Converted(FormatConverter& converter, const std::vector<BYTE>& input) {
    const DWORD bound = converter.EstimateOutputSize(static_cast<DWORD>(input.size()));
    std::vector<BYTE> target(bound);
    DWORD count = bound;
    EXPECT_EQ(converter.Convert(input.data(), static_cast<DWORD>(input.size()), target.data(), &count), 0);
    EXPECT_LE(count, bound);
    target.resize(count);
    return target;
}

struct InitCase {
    const char* name;
    WAVEFORMATEX input, target;
    int result;
    DWORD bound; // EstimateOutputSize(4096) after a successful Init
};

const InitCase kInitCases[] = {
    {"stereo 44100 to mono 48000", PcmFormat(2, 16, 44100), PcmFormat(1, 16, 48000), 0, (4458 + 1024) / 2},
    {"rate only", PcmFormat(2, 16, 44100), PcmFormat(2, 16, 48000), 0, 5482},
    {"stereo to mono only", PcmFormat(2, 16, 44100), PcmFormat(1, 16, 44100), 0, 2048},
    {"mono to stereo only", PcmFormat(1, 24, 44100), PcmFormat(2, 24, 44100), 0, 8192},
    {"mono 8-bit to stereo 24-bit", PcmFormat(1, 8, 44100), PcmFormat(2, 24, 44100), 0,
     2 * (3 * 4096 + 1024)},
    {"nothing differs", PcmFormat(2, 16, 44100), PcmFormat(2, 16, 44100), 0, 0},
    {"three channels in", PcmFormat(3, 16, 44100), PcmFormat(2, 16, 44100), -1, 0},
    {"three channels out", PcmFormat(2, 16, 44100), PcmFormat(3, 16, 44100), -1, 0},
    {"no channels out", PcmFormat(2, 16, 44100), PcmFormat(0, 16, 44100), -1, 0},
    {"mono to stereo at 32 bits", PcmFormat(1, 32, 44100), PcmFormat(2, 32, 44100), -1, 0},
    {"channel step at 12 bits", PcmFormat(2, 12, 44100), PcmFormat(1, 12, 44100), -1, 0},
    {"rate change at 32 bits", PcmFormat(2, 32, 44100), PcmFormat(2, 32, 48000), -1, 0},
    {"width change to 12 bits", PcmFormat(2, 16, 44100), PcmFormat(2, 12, 44100), -1, 0},
    {"rate 0 out", PcmFormat(2, 16, 44100), PcmFormat(2, 16, 0), -1, 0},
};

TEST(FormatConverterTest, InitAndBounds) {
    for (const InitCase& c : kInitCases) {
        SCOPED_TRACE(c.name);
        FormatConverter converter;
        ASSERT_EQ(converter.Init(&c.input, &c.target), c.result);
        if (c.result == 0) {
            EXPECT_EQ(converter.EstimateOutputSize(4096), c.bound);
        }
    }
}

TEST(FormatConverterTest, ConvertRefusesBadArguments) {
    const WAVEFORMATEX input = PcmFormat(2, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(1, 16, 48000);
    FormatConverter converter;
    ASSERT_EQ(converter.Init(&input, &target), 0);
    std::vector<BYTE> source(4096), out(4096);
    const DWORD bound = converter.EstimateOutputSize(4096);
    struct Case {
        const char* name;
        const BYTE* source;
        DWORD length;
        BYTE* target;
        DWORD room;
    };
    const Case cases[] = {
        {"empty input", source.data(), 0, out.data(), bound},
        {"no room", source.data(), 4096, out.data(), 0},
        {"room below the bound", source.data(), 4096, out.data(), bound - 1},
        {"no source", nullptr, 4096, out.data(), bound},
        {"no target", source.data(), 4096, nullptr, bound},
    };
    for (const Case& c : cases) {
        DWORD count = c.room;
        EXPECT_EQ(converter.Convert(c.source, c.length, c.target, &count), -1) << c.name;
    }
    DWORD count = bound;
    EXPECT_EQ(converter.Convert(source.data(), 4096, out.data(), nullptr), -1);
    EXPECT_EQ(converter.Convert(source.data(), 4096, out.data(), &count), 0);
}

// Up-sampling that far produces more than a 32-bit count can hold: refused before anything is read.
TEST(FormatConverterTest, RefusesAnInputWhoseBoundExceeds32Bits) {
    const WAVEFORMATEX input = PcmFormat(1, 8, 1);
    const WAVEFORMATEX target = PcmFormat(2, 24, 192000);
    FormatConverter converter;
    ASSERT_EQ(converter.Init(&input, &target), 0);
    EXPECT_EQ(converter.EstimateOutputSize(10000), RateConverter::kUnbounded);
    const BYTE source[1] = {128};
    BYTE out[1] = {};
    DWORD count = RateConverter::kUnbounded;
    EXPECT_EQ(converter.Convert(source, 10000, out, &count), -1);
}

struct StepCase {
    const char* name;
    WORD bits;
    bool stereoToMono;
    std::vector<int> in, out;
};

const StepCase kSteps[] = {
    {"16-bit halves truncate toward zero",
     16,
     true,
     {-3, -3, 3, 3, -32768, -32768, 32767, 32767, 1, -1},
     {-2, 2, -32768, 32766, 0}},
    // On the unsigned bytes: (255, 255) gives 254, (0, 1) gives 0.
    {"8-bit halves round down", 8, true, {127, 127, -128, -127, -1, 0}, {126, -128, -1}},
    {"24-bit mean through floats",
     24,
     true,
     {-1, -2, 8388607, 8388607, -8388608, -8388608, 3, 4, -3, -4},
     {-2, 8388607, -8388608, 3, -4}},
    {"8-bit duplicated", 8, false, {-128, 0, 127}, {-128, -128, 0, 0, 127, 127}},
    {"16-bit duplicated", 16, false, {-32768, 1, 32767}, {-32768, -32768, 1, 1, 32767, 32767}},
    {"24-bit duplicated", 24, false, {-8388608, 5, 8388607}, {-8388608, -8388608, 5, 5, 8388607, 8388607}},
};

TEST(FormatConverterTest, ChannelStepsAtEachWidth) {
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(c.name);
        const WORD inChannels = c.stereoToMono ? 2 : 1;
        const WAVEFORMATEX input = PcmFormat(inChannels, c.bits, 44100);
        const WAVEFORMATEX target = PcmFormat(3 - inChannels, c.bits, 44100);
        FormatConverter converter;
        ASSERT_EQ(converter.Init(&input, &target), 0);
        EXPECT_EQ(Samples(c.bits, Converted(converter, Pcm(c.bits, c.in))), c.out);
    }
}

struct RoomCase {
    const char* name;
    WORD bits;
    bool stereoToMono;
    DWORD length, room, written;
};

// Room limits the output; the count is what was written, whole samples (and frames) only.
const RoomCase kRooms[] = {
    {"16-bit mono from 3 frames into 5 bytes", 16, true, 12, 5, 4},
    {"24-bit mono into 7 bytes", 24, true, 18, 7, 6},
    {"8-bit mono into 2 bytes", 8, true, 8, 2, 2},
    {"16-bit stereo into 6 bytes", 16, false, 6, 6, 4},
    {"24-bit stereo into 13 bytes", 24, false, 9, 13, 12},
    {"8-bit stereo into 3 bytes", 8, false, 4, 3, 2},
    {"a partial source frame", 16, true, 6, 100, 2},
};

TEST(FormatConverterTest, ChannelStepsKeepToTheRoom) {
    for (const RoomCase& c : kRooms) {
        SCOPED_TRACE(c.name);
        const WORD inChannels = c.stereoToMono ? 2 : 1;
        const WAVEFORMATEX input = PcmFormat(inChannels, c.bits, 44100);
        const WAVEFORMATEX target = PcmFormat(3 - inChannels, c.bits, 44100);
        FormatConverter converter;
        ASSERT_EQ(converter.Init(&input, &target), 0);
        const std::vector<BYTE> source(c.length, 0x11);
        std::vector<BYTE> out(c.room + 8, 0xEE);
        DWORD count = c.room;
        const int result = c.stereoToMono
                               ? converter.StereoToMono(source.data(), c.length, out.data(), &count)
                               : converter.MonoToStereo(source.data(), c.length, out.data(), &count);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, c.written);
        for (DWORD i = c.written; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEE) << "byte " << i;
        }
        EXPECT_EQ(c.stereoToMono ? converter.StereoToMono(source.data(), 0, out.data(), &count)
                                 : converter.MonoToStereo(source.data(), 0, out.data(), &count),
                  -1);
    }
}

// Mono 8-bit to stereo 24-bit at one rate: widened exactly, then duplicated.
TEST(FormatConverterTest, WidensThenDuplicates) {
    const WAVEFORMATEX input = PcmFormat(1, 8, 22050);
    const WAVEFORMATEX target = PcmFormat(2, 24, 22050);
    FormatConverter converter;
    ASSERT_EQ(converter.Init(&input, &target), 0);
    std::vector<int> samples, expected;
    for (int s = -128; s < 128; ++s) {
        samples.push_back(s);
        expected.push_back(s * 65536);
        expected.push_back(s * 65536);
    }
    EXPECT_EQ(Samples(24, Converted(converter, Pcm(8, samples))), expected);
}

// Both steps give exactly the rate converter's stereo output averaged by the channel step, call after call.
TEST(FormatConverterTest, RateThenChannelStepEqualsTheStepsApart) {
    const WAVEFORMATEX input = PcmFormat(2, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(1, 16, 48000);
    const WAVEFORMATEX stereo48 = PcmFormat(2, 16, 48000);
    FormatConverter converter, channelsOnly;
    RateConverter rate;
    ASSERT_EQ(converter.Init(&input, &target), 0);
    ASSERT_EQ(channelsOnly.Init(&stereo48, &target), 0);
    ASSERT_EQ(rate.Init(&input, &stereo48), 0);
    uint32_t state = 1;
    for (DWORD frames : {3u, 900u, 256u, 4000u, 1u, 6u, 333u}) {
        std::vector<BYTE> chunk(frames * 4);
        for (BYTE& b : chunk) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<BYTE>(state >> 24);
        }
        const std::vector<BYTE> both = Converted(converter, chunk);
        std::vector<BYTE> resampled(rate.EstimateOutputSize(static_cast<DWORD>(chunk.size())));
        DWORD produced = 0, consumed = 0;
        rate.Process(chunk.data(), static_cast<DWORD>(chunk.size()), resampled.data(), &produced, &consumed);
        resampled.resize(produced);
        // Too few frames for the kernel yet: nothing comes out, and that is no failure.
        const std::vector<BYTE> expected = resampled.empty() ? resampled : Converted(channelsOnly, resampled);
        EXPECT_EQ(both, expected) << frames << " frames";
    }
}

TEST(FormatConverterTest, ResetReturnsToTheBuiltState) {
    const WAVEFORMATEX input = PcmFormat(2, 16, 44100);
    const WAVEFORMATEX target = PcmFormat(1, 8, 48000);
    FormatConverter converter;
    ASSERT_EQ(converter.Init(&input, &target), 0);
    const std::vector<BYTE> chunk(4000, 0);
    EXPECT_FALSE(Converted(converter, chunk).empty());
    converter.Reset();
    EXPECT_EQ(converter.EstimateOutputSize(4000), 0u);
    std::vector<BYTE> out(16);
    DWORD count = 16;
    EXPECT_EQ(converter.Convert(chunk.data(), 4000, out.data(), &count), 0);
    EXPECT_EQ(count, 16u);
}

} // namespace
