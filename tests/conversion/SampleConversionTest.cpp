// SPDX-License-Identifier: LGPL-2.1-or-later
// Tests of the integer PCM and float conversions: exact into float, truncating and clamping out of it.
#include "conversion/SampleConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<BYTE> Bytes16(int value) {
    return {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF)};
}

std::vector<BYTE> Bytes24(int value) {
    return {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF),
            static_cast<BYTE>((value >> 16) & 0xFF)};
}

int Signed24(const BYTE* b) {
    const int value = b[0] | (b[1] << 8) | (b[2] << 16);
    return value >= 0x800000 ? value - 0x1000000 : value;
}

TEST(SampleConversionTest, EightAndSixteenBitsRoundTripExactly) {
    for (int b = 0; b < 256; ++b) {
        const BYTE in = static_cast<BYTE>(b);
        float x = 0;
        Pcm8ToFloat(&in, &x, 1, 1);
        EXPECT_EQ(x, (b - 128) / 128.0f);
        BYTE out = 0;
        FloatToPcm8(&x, &out, 1, 1);
        EXPECT_EQ(out, in);
    }
    for (int s = -32768; s < 32768; ++s) {
        const std::vector<BYTE> in = Bytes16(s);
        float x = 0;
        Pcm16ToFloat(in.data(), &x, 1, 1);
        ASSERT_EQ(x, s / 32768.0f);
        BYTE out[2] = {};
        FloatToPcm16(&x, out, 1, 1);
        ASSERT_EQ(out[0], in[0]);
        ASSERT_EQ(out[1], in[1]);
    }
}

TEST(SampleConversionTest, TwentyFourBitsRoundTripExactly) {
    for (int s : {-8388608, -8388607, -65536, -257, -256, -1, 0, 1, 255, 256, 65535, 8388606, 8388607}) {
        const std::vector<BYTE> in = Bytes24(s);
        float x = 0;
        Pcm24ToFloat(in.data(), &x, 1, 1);
        EXPECT_EQ(x, s / 8388608.0f) << s;
        BYTE out[3] = {};
        FloatToPcm24(&x, out, 1, 1);
        EXPECT_EQ(Signed24(out), s);
    }
}

struct OutCase {
    float x;
    int pcm8, pcm16, pcm24;
};

// Truncation toward zero at each width; for 24 bits at 2^31, then bits 8 to 31.
const OutCase kOutCases[] = {
    {1.0f, 255, 32767, 0x7FFFFF},
    {-1.0f, 0, -32768, -0x800000},
    {1.5f, 255, 32767, 0x7FFFFF},
    {-1.5f, 0, -32768, -0x800000},
    {0.0f, 128, 0, 0},
    {0.9999f, 255, 32764, 8387769},
    {1.0f / 256, 128, 128, 32768},
    {-1.0f / 256, 128, -128, -32768},
    {-0.5f / 32768, 128, 0, -128},
    {-0.5f / 8388608, 128, 0, -1},
    {-1.5f / 128, 127, -384, -98304},
};

TEST(SampleConversionTest, OutOfFloatTruncatesAndClamps) {
    for (const OutCase& c : kOutCases) {
        SCOPED_TRACE(c.x);
        BYTE pcm8 = 0, pcm16[2] = {}, pcm24[3] = {};
        FloatToPcm8(&c.x, &pcm8, 1, 1);
        FloatToPcm16(&c.x, pcm16, 1, 1);
        FloatToPcm24(&c.x, pcm24, 1, 1);
        EXPECT_EQ(pcm8, c.pcm8);
        EXPECT_EQ(static_cast<int16_t>(pcm16[0] | (pcm16[1] << 8)), c.pcm16);
        EXPECT_EQ(Signed24(pcm24), c.pcm24);
    }
}

TEST(SampleConversionTest, StrideSkipsSamples) {
    const BYTE in[6] = {0x00, 0x80, 0xAA, 0xAA, 0xFF, 0x7F};
    float x[3] = {7, 7, 7};
    Pcm16ToFloat(in, x, 2, 2);
    EXPECT_EQ(x[0], -1.0f);
    EXPECT_EQ(x[1], 7.0f);
    EXPECT_EQ(x[2], 32767 / 32768.0f);
}

} // namespace
