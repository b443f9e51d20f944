// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer's conversion arithmetic gives the same bits on every target: the same noise through the rate
// converter and the speakers' mix on Linux and on 32-bit Windows (under Wine) hashes to the same values,
// which were taken from the Linux build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wmruntime/ChannelMix.h"
#include "wmruntime/SincResampler.h"

namespace {

using wmruntime::SincResampler;

// FNV-1a over the floats' bits.
uint64_t Hash(const std::vector<float>& values, uint64_t hash = 14695981039346656037ull) {
    for (float value : values) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((bits >> (8 * byte)) & 0xFF)) * 1099511628211ull;
        }
    }
    return hash;
}

// 16-bit noise as floats, exactly: the same on every target.
std::vector<float> Noise(size_t frames, uint32_t seed) {
    std::vector<float> samples(frames);
    for (float& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<int16_t>(seed >> 16)) / 32768.0f;
    }
    return samples;
}

struct BitsCase {
    uint32_t in, out;
    uint64_t hash;
};

class ConversionBits : public testing::TestWithParam<BitsCase> {};

TEST_P(ConversionBits, AreTheLinuxBuilds) {
    const BitsCase& test = GetParam();
    const std::vector<float> left = Noise(test.in / 5, 1), right = Noise(test.in / 5, 2);
    SincResampler resampler(test.in, test.out, 2);
    std::vector<std::vector<float>> out;
    for (size_t at = 0; at < left.size(); at += 1000) {
        const float* planes[] = {left.data() + at, right.data() + at};
        resampler.Process(planes, std::min<size_t>(1000, left.size() - at), &out);
    }
    resampler.Drain(&out);
    EXPECT_EQ(Hash(out[1], Hash(out[0])), test.hash) << std::hex << Hash(out[1], Hash(out[0]));
}

INSTANTIATE_TEST_SUITE_P(Rates, ConversionBits,
                         testing::Values(BitsCase{44100, 48000, 0xcf7d1ccbabf0262eull},
                                         BitsCase{48000, 44100, 0xfd2fb848d5b47807ull},
                                         BitsCase{96000, 32000, 0x2c6b91310cc744c4ull},
                                         BitsCase{8000, 44100, 0x3faba894a186de1bull},
                                         BitsCase{44101, 48000, 0x905e736a8e992bd6ull}),
                         [](const testing::TestParamInfo<BitsCase>& info) {
                             return std::to_string(info.param.in) + "to" + std::to_string(info.param.out);
                         });

TEST(SpeakerMixBits, AreTheLinuxBuilds) {
    std::vector<float> weights;
    for (WORD in = 1; in <= 8; ++in) {
        for (WORD out = 1; out <= 2; ++out) {
            const std::vector<float> mix = wmruntime::ChannelMix(in, 0, out);
            weights.insert(weights.end(), mix.begin(), mix.end());
        }
    }
    EXPECT_EQ(Hash(weights), 0x8b57aa0b33fe58fdull) << std::hex << Hash(weights);
}

} // namespace
