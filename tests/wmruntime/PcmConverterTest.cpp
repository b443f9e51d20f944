// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer's input conversion: samples to float exactly, the speakers' mix, and the rate converter's
// response, length, timing and streaming, measured on tones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wmruntime/ChannelMix.h"
#include "wmruntime/PcmConverter.h"
#include "wmruntime/SincResampler.h"

namespace {

using wmruntime::PcmConverter;
using wmruntime::PcmFormat;
using wmruntime::PlanarAudio;
using wmruntime::SincResampler;

// Runs known samples and sine tones through the input conversion and compares the result with
// values worked out by hand or with tones generated at the output rate. Convert drives a whole
// PcmConverter from bytes to planes, while Resample drives SincResampler alone on one channel.
// Both must drain after the last input, because the end of the audio comes out only then. Mix
// weights are checked directly as numbers, without audio.
const double kPi = 3.14159265358979323846;

// The block size is one frame across the channels: 6 channels of 24 bits give 6 * 24 / 8 = 18
// bytes.
PcmFormat Format(DWORD rate, WORD channels, WORD bits, bool isFloat = false, DWORD mask = 0) {
    return {rate, channels, bits, isFloat, mask, static_cast<WORD>(channels * bits / 8)};
}

// Uses EXPECT throughout, because gtest's ASSERT macros return without a value and so cannot stand
// in a function that returns one.
PlanarAudio Convert(const PcmFormat& input, DWORD rate, WORD channels, const std::vector<BYTE>& bytes) {
    std::unique_ptr<PcmConverter> converter;
    EXPECT_EQ(PcmConverter::Create(input, rate, channels, &converter), S_OK);
    PlanarAudio out, rest;
    EXPECT_EQ(converter->Convert(bytes.data(), bytes.size() / input.blockAlign, &out), S_OK);
    EXPECT_EQ(converter->Drain(&rest), S_OK);
    // Joins the drained tail to each channel. The loop indexes rest by the channels of out, so
    // Drain has to give a plane for each of them even when there is no tail.
    for (size_t c = 0; c < out.size(); ++c) {
        out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
    }
    return out;
}

// Every sample width to float exactly: the extremes and zero of each, one stereo frame per value.
struct SampleCase {
    const char* name;
    PcmFormat format;
    std::vector<BYTE> bytes;
    std::vector<float> left, right;
};

class SampleDecoding : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleDecoding, IsExact) {
    const SampleCase& test = GetParam();
    // Rate and channel count stay those of the input, so nothing but the decoding of samples can
    // alter the values compared.
    const PlanarAudio out = Convert(test.format, test.format.sampleRate, 2, test.bytes);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], test.left);
    EXPECT_EQ(out[1], test.right);
}

std::vector<BYTE> FloatBytes(std::initializer_list<float> values) {
    std::vector<BYTE> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, SampleDecoding,
    testing::Values(
        SampleCase{
            "Unsigned8", Format(8000, 2, 8), {0x00, 0xFF, 0x80, 0xC0}, {-1.0f, 0.0f}, {127 / 128.0f, 0.5f}},
        SampleCase{"Signed16",
                   Format(8000, 2, 16),
                   {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x40},
                   {-1.0f, 0.0f},
                   {32767 / 32768.0f, 0.5f}},
        SampleCase{"Signed24",
                   Format(8000, 2, 24),
                   {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0},
                   {-1.0f, 1 / 8388608.0f},
                   {8388607 / 8388608.0f, -0.5f}},
        SampleCase{"Signed32",
                   Format(8000, 2, 32),
                   {0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x40},
                   {-1.0f, 0.0f},
                   {256 / 2147483648.0f, 0.5f}},
        SampleCase{"Float",
                   Format(8000, 2, 32, true),
                   FloatBytes({0.25f, -2.0f, 1e-9f, 0.75f}),
                   {0.25f, 1e-9f},
                   {-2.0f, 0.75f}}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// The speakers' mix: each row is the weights of the outputs, left then right.
struct MixCase {
    const char* name;
    WORD in;
    DWORD mask;
    WORD out;
    std::vector<float> weights; // empty: the channels as they are
};

class SpeakerMix : public testing::TestWithParam<MixCase> {};

TEST_P(SpeakerMix, FollowsTheSpeakersAndNeverExceedsFullScale) {
    const MixCase& test = GetParam();
    const std::vector<float> weights = wmruntime::ChannelMix(test.in, test.mask, test.out);
    // The sizes must agree before the loop indexes both; for layouts passed through unmixed, both
    // are empty and no weight is compared.
    ASSERT_EQ(weights.size(), test.weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        EXPECT_NEAR(weights[i], test.weights[i], 1e-6) << "weight " << i;
    }
}

const float kH = 0.70710678f;      // -3 dB
// Dividing by this sum keeps full-scale input on every speaker from exceeding full scale: 1 /
// 2.414 + 2 * 0.7071 / 2.414 = 0.414 + 0.586 = 1.
const float kFiveOne = 1 + 2 * kH; // the largest sum of 5.1's weights into stereo
const float kMonoOfStereo = 0.5f;
const float kQuad = 2 * kH + 2 * 0.5f; // front pair at -3 dB, sides at -6 dB into mono

// Input channels follow the order of the mask bits. For 0x3F the left row takes front left, centre
// and back left, and the low-frequency channel, fourth in the row, gets 0. With mask 0xC the
// centre alone makes the mono output, at full weight.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SpeakerMix,
    testing::Values(
        MixCase{"MonoAsItIs", 1, 0, 1, {}}, MixCase{"StereoAsItIs", 2, 0, 2, {}},
        MixCase{"MaskedStereoAsItIs", 2, 0x3, 2, {}}, MixCase{"MonoOnBothAtItsLevel", 1, 0, 2, {1, 1}},
        MixCase{"StereoToItsAverage", 2, 0, 1, {kMonoOfStereo, kMonoOfStereo}},
        MixCase{"FiveOneFoldsCentreAndBack",
                6,
                0x3F,
                2,
                {1 / kFiveOne, 0, kH / kFiveOne, 0, kH / kFiveOne, 0, 0, 1 / kFiveOne, kH / kFiveOne, 0, 0,
                 kH / kFiveOne}},
        MixCase{"UnmaskedSixIsFiveOne",
                6,
                0,
                2,
                {1 / kFiveOne, 0, kH / kFiveOne, 0, kH / kFiveOne, 0, 0, 1 / kFiveOne, kH / kFiveOne, 0, 0,
                 kH / kFiveOne}},
        MixCase{"CentreAndLowFrequencyToMono", 2, 0xC, 1, {1, 0}},
        MixCase{"QuadSidesToMono", 4, 0x603, 1, {kH / kQuad, kH / kQuad, 0.5f / kQuad, 0.5f / kQuad}}),
    [](const testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

// The rate converter on tones of `seconds` at -6 dBFS.
std::vector<float> Tone(double frequency, uint32_t rate, double seconds) {
    // The length is cut down to whole samples: 0.25 s at 44101 Hz is 11025.25, so 11025.
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<float>(0.5 * std::sin(2 * kPi * frequency * n / rate));
    }
    return samples;
}

std::vector<float> Resample(const std::vector<float>& input, uint32_t inRate, uint32_t outRate,
                            size_t chunk) {
    SincResampler resampler(inRate, outRate, 1);
    std::vector<std::vector<float>> out;
    // Feeds pieces of chunk samples, the last one possibly shorter. The chunk must not be 0, or
    // the loop would never advance.
    for (size_t at = 0; at < input.size(); at += chunk) {
        const float* planes[] = {input.data() + at};
        resampler.Process(planes, std::min(chunk, input.size() - at), &out);
    }
    resampler.Drain(&out);
    return out[0];
}

// The level in dB of `frequency` over the middle half of `samples`, through a Hann window.
double LevelDb(const std::vector<float>& samples, uint32_t rate, double frequency) {
    // Skips a quarter at each end, where the tone starts and stops abruptly and would disturb the
    // level measured.
    const size_t begin = samples.size() / 4, length = samples.size() / 2;
    double re = 0, im = 0, sum = 0;
    for (size_t n = 0; n < length; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * n / length);
        const double phase = 2 * kPi * frequency * (begin + n) / rate;
        re += w * samples[begin + n] * std::cos(phase);
        im += w * samples[begin + n] * std::sin(phase);
        sum += w;
    }
    // A tone of amplitude A correlates to A / 2 times the window's sum, so doubling and dividing
    // by the sum gives A back. Dividing by 0.5 puts the tones made by Tone at 0 dB, and the tiny
    // addend keeps the logarithm finite on silence, at -600 dB.
    return 20 * std::log10(2 * std::hypot(re, im) / sum / 0.5 + 1e-30);
}

struct RateCase {
    uint32_t in, out;
};

class RateConversion : public testing::TestWithParam<RateCase> {};

TEST_P(RateConversion, KeepsTheBandRejectsAliasesAndLinesUp) {
    const auto [in, out] = GetParam();
    const double lowerNyquist = std::min(in, out) / 2.0;
    // Shares of the lower of the two Nyquist limits, so both rates can hold each tone.
    for (double share : {0.05, 0.5, 0.9}) {
        const double f = std::round(share * lowerNyquist);
        EXPECT_NEAR(LevelDb(Resample(Tone(f, in, 0.5), in, out, 4096), out, f), 0.0, 0.01) << f << " Hz";
    }
    // A tone the output cannot hold (down-sampling), or the image above the input's band (up-sampling).
    const double f = out < in ? std::round(0.6 * out) : std::round(0.8 * in / 2);
    // Where the unwanted tone would fold to. From 96000 to 32000 Hz the tone is 19200 Hz and would
    // land at 32000 - 19200 = 12800. From 44100 to 48000 Hz the tone is 17640 Hz, its image 26460,
    // and that would land at 21540.
    const double landing = out < in ? out - f : out - (in - f) < 0 ? in - f - out : std::fabs(out - (in - f));
    if (landing < out / 2.0) {
        EXPECT_LT(LevelDb(Resample(Tone(f, in, 0.5), in, out, 4096), out, landing), -90) << f << " Hz";
    }
    // As long as the input in time, without delay: a tone converted lines up with the tone made there.
    const std::vector<float> input = Tone(1000, in, 0.25);
    const std::vector<float> converted = Resample(input, in, out, 4096);
    // The length is rounded up: 11025 samples from 44101 to 48000 Hz come to 11999.7, so 12000 are
    // expected.
    EXPECT_EQ(converted.size(), (input.size() * out + in - 1) / in);
    const std::vector<float> expected = Tone(1000, out, 0.25);
    double worst = 0;
    // Compares sample by sample over the middle half. A shift of even a fraction of a sample would
    // show as an error, which a level measurement would miss.
    for (size_t n = converted.size() / 4; n < 3 * converted.size() / 4; ++n) {
        worst = std::max(worst, std::fabs(double(converted[n]) - expected[n]));
    }
    EXPECT_LT(worst, 1e-4);
}

// Equality here is exact, not within a tolerance. One sample per call is the hardest cut, since
// the resampler must carry its position and past input across every call.
TEST_P(RateConversion, GivesTheSameBitsHoweverTheInputIsCut) {
    const auto [in, out] = GetParam();
    const std::vector<float> input = Tone(997, in, 0.2);
    const std::vector<float> whole = Resample(input, in, out, input.size());
    EXPECT_EQ(Resample(input, in, out, 1), whole);
    EXPECT_EQ(Resample(input, in, out, 1000), whole);
}

// 44100 to 48000 reduces to 147:160, but 44101 and 48000 share no factor, so that pair tests a
// ratio that cannot be reduced.
INSTANTIATE_TEST_SUITE_P(Rates, RateConversion,
                         testing::Values(RateCase{44100, 48000}, RateCase{48000, 44100},
                                         RateCase{96000, 32000}, RateCase{8000, 44100},
                                         RateCase{44101, 48000}, RateCase{384000, 8000}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.in) + "to" + std::to_string(info.param.out);
                         });

// The converter appends to what its buffer holds, on every path through it, and the audio converted call by
// call into one buffer is the audio converted at once.
struct AppendCase {
    const char* name;
    PcmFormat input;
    DWORD rate;
    WORD channels;
};

class ConversionInto : public testing::TestWithParam<AppendCase> {};

TEST_P(ConversionInto, OneBufferAppendsCallByCall) {
    const AppendCase& test = GetParam();
    // 3001 frames are the 1000, 1 and 2000 fed below.
    std::vector<BYTE> bytes(3001 * test.input.blockAlign);
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Spreads the values 0 to 250 in a fixed pattern that repeats only after 251 bytes. The
        // cases all use integer formats, so any bytes make valid samples.
        bytes[n] = static_cast<BYTE>(n * 37 % 251);
    }
    const PlanarAudio whole = Convert(test.input, test.rate, test.channels, bytes);

    std::unique_ptr<PcmConverter> converter;
    ASSERT_EQ(PcmConverter::Create(test.input, test.rate, test.channels, &converter), S_OK);
    const float held = 0.125f;
    // Each channel starts with one marker sample; a path that overwrote or cleared the buffer
    // instead of appending would lose it.
    PlanarAudio out(test.channels, std::vector<float>{held});
    size_t at = 0;
    for (size_t frames : {1000, 1, 2000}) {
        ASSERT_EQ(converter->Convert(bytes.data() + at * test.input.blockAlign, frames, &out), S_OK);
        at += frames;
    }
    ASSERT_EQ(converter->Drain(&out), S_OK);
    ASSERT_EQ(out.size(), whole.size());
    for (size_t c = 0; c < out.size(); ++c) {
        ASSERT_FALSE(out[c].empty());
        EXPECT_EQ(out[c][0], held) << "channel " << c;
        // Skips the marker, then demands exactly the samples of the conversion done in one call.
        EXPECT_EQ(std::vector<float>(out[c].begin() + 1, out[c].end()), whole[c]) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ConversionInto,
                         testing::Values(AppendCase{"AsItIs", Format(44100, 2, 16), 44100, 2},
                                         AppendCase{"Mixed", Format(48000, 6, 24), 48000, 2},
                                         AppendCase{"Resampled", Format(44100, 1, 16), 48000, 1},
                                         AppendCase{"MixedAndResampled", Format(22050, 2, 8), 16000, 1}),
                         [](const testing::TestParamInfo<AppendCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
