// SPDX-License-Identifier: LGPL-2.1-or-later
// The fast kernels against the reference, byte for byte: each kernel table of this build and processor
// against InterpolateChannel, the plain sample conversions and the scalar channel steps, and RateConverter, on whichever table the
// process runs (SCRIVANE_SIMD forces one, so CTest runs this program once per form), against the reference
// block algorithm over every pair of the common rates, every width pair and 1 to 8 channels, with random
// input and random call lengths.
#include "conversion/ConversionKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "conversion/RateConverter.h"
#include "conversion/SampleConversion.h"
#include "tests/support/PcmFormat.h"
#include "tests/support/conversion/ReferenceConverter.h"

namespace {

std::vector<const ConversionKernels*> AvailableKernels() {
    std::vector<const ConversionKernels*> tables;
    for (SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2}) {
        if (const ConversionKernels* kernels = KernelsFor(path)) {
            tables.push_back(kernels);
        }
    }
    return tables;
}

std::vector<BYTE> RandomBytes(std::mt19937& random, size_t count) {
    std::vector<BYTE> bytes(count);
    for (BYTE& b : bytes) {
        b = static_cast<BYTE>(random());
    }
    return bytes;
}

using ToFloatFn = void (*)(const BYTE*, float*, DWORD, DWORD);
using FromFloatFn = void (*)(const float*, BYTE*, DWORD, DWORD);
constexpr ToFloatFn kToFloat[3] = {Pcm8ToFloat, Pcm16ToFloat, Pcm24ToFloat};
constexpr FromFloatFn kFromFloat[3] = {FloatToPcm8, FloatToPcm16, FloatToPcm24};

TEST(ConversionKernelsTest, ForcedFormIsTheOneInUse) {
    const char* wanted = std::getenv("SCRIVANE_SIMD");
    if (wanted == nullptr) {
        GTEST_SKIP() << "no form asked for; running " << ActiveKernels().name;
    }
    if (std::strcmp(wanted, "avx2") == 0 && KernelsFor(SimdPath::Avx2) == nullptr) {
        GTEST_SKIP() << "this build or processor has no AVX2; running " << ActiveKernels().name;
    }
    EXPECT_STREQ(ActiveKernels().name, wanted);
}

// Every length up to a few vectors, so that each vector loop's tail and its end conditions are met.
TEST(ConversionKernelsTest, WidthConversionsEqualThePlainOnes) {
    std::mt19937 random(1);
    for (const ConversionKernels* kernels : AvailableKernels()) {
        SCOPED_TRACE(kernels->name);
        for (int width = 0; width < 3; ++width) {
            const DWORD size = width + 1;
            for (DWORD count = 0; count <= 70; ++count) {
                const std::vector<BYTE> bytes = RandomBytes(random, count * size);
                std::vector<float> expected(count + 1, -7.0f), actual(count + 1, -7.0f);
                kToFloat[width](bytes.data(), expected.data(), count, 1);
                kernels->toFloat[width](bytes.data(), actual.data(), count);
                ASSERT_EQ(std::memcmp(expected.data(), actual.data(), (count + 1) * sizeof(float)), 0)
                    << size * 8 << " bits, " << count << " samples into float";

                // Values inside and outside -1..+1, the limits themselves and their neighbours.
                std::vector<float> floats(count);
                for (float& x : floats) {
                    const float specials[] = {1.0f,        -1.0f,       2.5f, -3.0f,
                                              0.99999994f, -1.0000001f, 0.0f, -0.0f};
                    x = random() % 4 == 0 ? specials[random() % 8]
                                          : (static_cast<float>(random() % 2000001) - 1000000.0f) / 800000.0f;
                }
                std::vector<BYTE> plain(count * size + 8, 0x5A), fast(count * size + 8, 0x5A);
                kFromFloat[width](floats.data(), plain.data(), count, 1);
                kernels->fromFloat[width](floats.data(), fast.data(), count);
                ASSERT_EQ(plain, fast) << size * 8 << " bits, " << count << " samples out of float";
            }
        }
        std::vector<float> floats(37);
        for (float& x : floats) {
            x = static_cast<float>(random()) / 4294967296.0f - 0.5f;
        }
        std::vector<double> wide(37);
        kernels->widen(floats.data(), wide.data(), 37);
        for (size_t i = 0; i < floats.size(); ++i) {
            ASSERT_EQ(wide[i], static_cast<double>(floats[i]));
        }
    }
}

// The channel steps of each form against the scalar ones, with the scalar ones checked by
// FormatConverterTest; every length up to a few vectors, and nothing written past the output.
TEST(ConversionKernelsTest, ChannelStepsEqualTheScalarOnes) {
    std::mt19937 random(4);
    const ConversionKernels& scalar = *KernelsFor(SimdPath::Scalar);
    for (const ConversionKernels* kernels : AvailableKernels()) {
        SCOPED_TRACE(kernels->name);
        for (int width = 0; width < 3; ++width) {
            const DWORD size = width + 1;
            for (DWORD count = 0; count <= 70; ++count) {
                const std::vector<BYTE> stereo = RandomBytes(random, 2 * count * size);
                std::vector<BYTE> expected(count * size + 8, 0x5A), actual(count * size + 8, 0x5A);
                scalar.stereoToMono[width](stereo.data(), expected.data(), count);
                kernels->stereoToMono[width](stereo.data(), actual.data(), count);
                ASSERT_EQ(actual, expected) << size * 8 << " bits, " << count << " frames to mono";

                const std::vector<BYTE> mono = RandomBytes(random, count * size);
                expected.assign(2 * count * size + 8, 0x5A);
                actual.assign(2 * count * size + 8, 0x5A);
                scalar.monoToStereo[width](mono.data(), expected.data(), count);
                kernels->monoToStereo[width](mono.data(), actual.data(), count);
                ASSERT_EQ(actual, expected) << size * 8 << " bits, " << count << " samples to stereo";
            }
        }
    }
}

// The kernel over a block against InterpolateChannel on each channel, for random blocks, times, steps
// (up- and down-sampling), first outputs and rooms.
TEST(ConversionKernelsTest, InterpolationEqualsTheReferenceOnEveryChannel) {
    std::mt19937 random(2);
    for (const ConversionKernels* kernels : AvailableKernels()) {
        SCOPED_TRACE(kernels->name);
        for (int trial = 0; trial < 400; ++trial) {
            const DWORD channels = 1 + random() % 8;
            const DWORD frames = 8 + random() % 511;
            const double h0 = 7 + (random() % 1000000) / 1000000.0 * (trial % 5 == 0 ? 20 : 1);
            const float step =
                static_cast<float>(std::exp((static_cast<double>(random() % 10000) / 10000 - 0.5) * 7));
            const DWORD first = trial % 3 == 0 ? random() % 50 : 0;
            const DWORD room = trial % 4 == 0 ? 1 + random() % 40 : 100000;
            std::vector<float> x(frames * channels);
            for (float& s : x) {
                s = static_cast<float>(static_cast<int16_t>(random())) / 32768.0f;
            }
            std::vector<double> wide(x.begin(), x.end());
            const size_t capacity = static_cast<size_t>((frames + 2) / step + 2) * channels;
            std::vector<float> expected(capacity, -9.0f), actual(capacity, -9.0f);
            double expectedNext = 0, actualNext = 0;
            DWORD expectedCount = 0;
            for (DWORD c = 0; c < channels; ++c) {
                expectedCount = InterpolateChannel(x.data() + c, frames, channels, h0, step, first, room,
                                                   expected.data() + c, &expectedNext);
            }
            const DWORD count = kernels->interpolate(wide.data(), frames, channels, h0, step, first, room,
                                                     actual.data(), &actualNext);
            ASSERT_EQ(count, expectedCount) << "trial " << trial;
            ASSERT_EQ(actualNext, expectedNext) << "trial " << trial;
            ASSERT_EQ(std::memcmp(expected.data(), actual.data(), capacity * sizeof(float)), 0)
                << "trial " << trial << ": " << channels << " channels, step " << step;
        }
    }
}

TEST(ConversionKernelsTest, RateConverterEqualsTheReferenceOverEveryRatePairWidthAndChannelCount) {
    SCOPED_TRACE(ActiveKernels().name);
    const DWORD rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    const WORD widths[] = {8, 16, 24};
    std::mt19937 random(3);
    static RateConverter converter; // large working areas: kept off the stack
    for (DWORD inRate : rates) {
        for (DWORD outRate : rates) {
            for (WORD inBits : widths) {
                for (WORD outBits : widths) {
                    for (WORD channels = 1; channels <= 8; ++channels) {
                        if (inRate == outRate && inBits == outBits) {
                            continue;
                        }
                        SCOPED_TRACE(::testing::Message() << channels << " ch " << inBits << "/" << inRate
                                                          << " to " << outBits << "/" << outRate);
                        const DWORD inFrame = channels * inBits / 8;
                        // Down-sampling reads long inputs for a few outputs; up-sampling short ones.
                        const DWORD frames = (inRate > outRate ? 900 : 300) + random() % 400;
                        const std::vector<BYTE> input = RandomBytes(random, frames * inFrame);
                        const WAVEFORMATEX source = PcmFormat(channels, inBits, inRate);
                        const WAVEFORMATEX target = PcmFormat(channels, outBits, outRate);
                        converter.Reset();
                        ASSERT_EQ(converter.Init(&source, &target), 0);
                        ReferenceConverter reference(channels, inBits, inRate, outBits, outRate);
                        for (size_t offset = 0, call = 0; offset < input.size(); ++call) {
                            // Calls of a few bytes up to more than two blocks, not always whole frames.
                            const DWORD most = static_cast<DWORD>(input.size() - offset);
                            const DWORD length = std::min(
                                most, call % 3 == 2 ? 1 + static_cast<DWORD>(random() % (600 * inFrame))
                                                    : (1 + static_cast<DWORD>(random() % 40)) * inFrame);
                            const std::vector<BYTE> expected =
                                reference.Process(input.data() + offset, length);
                            std::vector<BYTE> actual(converter.EstimateOutputSize(length));
                            DWORD produced = 0, consumed = 0;
                            converter.Process(input.data() + offset, length, actual.data(), &produced,
                                              &consumed);
                            actual.resize(produced);
                            ASSERT_EQ(actual, expected) << "call " << call << " of " << length << " bytes";
                            offset += length;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
