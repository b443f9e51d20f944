// SPDX-License-Identifier: LGPL-2.1-or-later
// Fitting the request to what the runtime offers: the default bit rate, the nearest of a rate or quality
// that is not offered, and an input rate above every offered one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scrivane-encode/job/FormatDefaults.h"

namespace {

using namespace scrivane_encode;

// A catalogue in the shape of the runtime's: WMA 16-bit, CBR and VBR, at two rates, and WMA Pro 5.1.
std::vector<OfferedFormat> Catalogue() {
    std::vector<OfferedFormat> formats;
    for (DWORD bitRate : {320000u, 192000u, 128000u, 96000u, 64000u}) {
        formats.push_back({0x0161, 48000, 2, 16, false, bitRate, 0});
    }
    for (DWORD bitRate : {48000u, 40000u, 32000u, 24000u}) {
        formats.push_back({0x0161, 16000, 1, 16, false, bitRate, 0});
    }
    for (DWORD bitRate : {192000u, 160000u}) {
        formats.push_back({0x0161, 44100, 1, 16, false, bitRate, 0});
    }
    for (DWORD quality : {98u, 90u, 75u, 50u}) {
        formats.push_back({0x0161, 16000, 1, 16, true, 0, quality});
    }
    formats.push_back({0x0162, 48000, 6, 16, false, 192000, 0});
    return formats;
}

struct FitCase {
    const char* name;
    DWORD inputRate;
    WORD inputChannels;
    std::vector<std::string> words; // --bitrate, --quality, --rate, --channels, --codec pro, --own-conversion
    DWORD rate;                     // fitted sample rate
    DWORD bitRate;                  // fitted bit rate (CBR) or quality (VBR)
    const char* note;               // a phrase of the one note, or "" for none
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, TakesTheOfferedFormat) {
    const FitCase& c = GetParam();
    EncodingChoices options;
    for (size_t i = 0; i < c.words.size(); i += 2) {
        if (c.words[i] == "--own-conversion") {
            options.ownConversion = true;
            --i;
            continue;
        }
        if (c.words[i] == "--codec") {
            options.codec = Codec::Professional;
            continue;
        }
        const uint32_t value = uint32_t(std::stoul(c.words[i + 1]));
        if (c.words[i] == "--channels") {
            options.channels = value;
        } else if (c.words[i] == "--bitrate") {
            options.bitRate = value;
        } else if (c.words[i] == "--quality") {
            options.quality = value;
        } else {
            options.rate = value;
        }
    }
    WAVEFORMATEX input = {};
    input.wFormatTag = WAVE_FORMAT_PCM;
    input.nChannels = c.inputChannels;
    input.nSamplesPerSec = c.inputRate;
    input.wBitsPerSample = 16;
    input.nBlockAlign = WORD(2 * c.inputChannels);
    input.nAvgBytesPerSec = c.inputRate * input.nBlockAlign;
    EncoderRequest request = MakeEncoderRequest(options, input);
    const std::vector<std::string> notes = FitRequestToOffered(Catalogue(), options, input, &request);

    EXPECT_EQ(request.sampleRate, c.rate);
    if (request.override.flags & OVERRIDE_RATE) {
        EXPECT_EQ(request.override.sampleRate, c.rate);
    }
    EXPECT_EQ(options.quality ? request.settings.vbrQuality & 0xFF : request.settings.bitRate, c.bitRate);
    if (*c.note) {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
    } else {
        EXPECT_TRUE(notes.empty()) << notes.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitTest,
    ::testing::Values(
        FitCase{"DefaultIsTheHighestBelow128k", 16000, 1, {}, 16000, 48000, ""},
        FitCase{"DefaultIs128kWhereOffered", 48000, 2, {}, 48000, 128000, ""},
        FitCase{"DefaultIsTheLowestWhenAllAreAbove", 44100, 1, {}, 44100, 160000, ""},
        FitCase{"BitRateNotOfferedTakesTheNearest",
                16000,
                1,
                {"--bitrate", "30000"},
                16000,
                32000,
                "30000 b/s is not offered for 16000 Hz mono; using 32000"},
        FitCase{"OfTwoAsNearTheLower", 16000, 1, {"--bitrate", "28000"}, 16000, 24000, "using 24000"},
        FitCase{"OfferedBitRateIsKept", 16000, 1, {"--bitrate", "40000"}, 16000, 40000, ""},
        FitCase{"QualityNotOfferedTakesTheNearest",
                16000,
                1,
                {"--quality", "80"},
                16000,
                75,
                "quality 80 is not offered"},
        FitCase{"RateAboveTheHighestIsConverted", 96000, 2, {}, 48000, 128000, "96000 Hz is above"},
        FitCase{"AnAskedRateIsLeftToTheCodecCheck", 96000, 2, {"--rate", "96000"}, 96000, 128000, ""},
        FitCase{"NothingOfferedLeavesTheRequest", 22050, 1, {"--bitrate", "30000"}, 22050, 30000, ""},
        // The filter converts a stereo input to the asked channels and to the fitted rate alike.
        FitCase{"TheFilterConvertsStereoToMoreChannelsAndTheRate",
                96000,
                2,
                {"--own-conversion", "--codec", "pro", "--channels", "6"},
                48000,
                192000,
                "the filter converts the audio to it"},
        // It passes more than two input channels through as they are, so the rate is left to the codec check.
        FitCase{"TheFilterLeavesTheRateOfMoreThanTwoChannels",
                96000,
                6,
                {"--own-conversion", "--codec", "pro"},
                96000,
                128000,
                ""}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
