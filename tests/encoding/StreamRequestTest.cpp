// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream request that settings and an encoded format give: the format tag of each codec value, the
// quality marker, the default buffer window and the number of passes, as the profile builder receives them.
#include <gtest/gtest.h>

#include "encoding/StreamRequest.h"

namespace {

struct RequestCase {
    const char* name;
    DWORD codec, vbrQuality, bitRate, passMode, bufferWindow;
    // Expected.
    DWORD formatTag, rateSelector, window, vbr, passes;
};

class StreamRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(StreamRequestTest, SettingsBecomeTheRequest) {
    const RequestCase& c = GetParam();
    EncoderSettings settings = {};
    settings.cbSize = ENCODER_SETTINGS_SIZE;
    settings.codec = c.codec;
    settings.vbrQuality = c.vbrQuality;
    settings.bitRate = c.bitRate;
    settings.passMode = c.passMode;
    settings.bufferWindow = c.bufferWindow;
    WAVEFORMATEX encoded = {};
    encoded.nSamplesPerSec = 48000;
    encoded.nChannels = 6;
    encoded.wBitsPerSample = 24;

    const StreamRequest request = MakeStreamRequest(settings, encoded);
    EXPECT_EQ(request.formatTag, c.formatTag);
    EXPECT_EQ(request.rateSelector, c.rateSelector);
    EXPECT_EQ(request.bufferWindow, c.window);
    EXPECT_EQ(request.vbr, c.vbr);
    EXPECT_EQ(request.passes, c.passes);
    EXPECT_EQ(request.sampleRate, 48000u);
    EXPECT_EQ(request.channels, 6u);
    EXPECT_EQ(request.bitsPerSample, 24u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamRequestTest,
    testing::Values(
        RequestCase{"Defaults", 3, 0, 128000, 0, 0, 0x0161, 128000, 3000, 0, 1},
        RequestCase{"Professional", 4, 0, 192000, 0, 5000, 0x0162, 192000, 5000, 0, 1},
        RequestCase{"Lossless", 5, 0, 0, 0, 1, 0x0163, 0, 1, 0, 1},
        RequestCase{"UnknownCodecIsWma", 9, 0, 64000, 0, 0, 0x0161, 64000, 3000, 0, 1},
        RequestCase{"QualityOredIntoMarker", 3, 0x150, 128000, 1, 0, 0x0161, 0x7FFFFF50, 3000, 1, 2},
        RequestCase{"QualityZeroStillVariable", 3, 0x100, 128000, 0, 0, 0x0161, 0x7FFFFF00, 3000, 1, 1},
        RequestCase{"PassModeTwoIsOnePass", 3, 0x50, 0, 2, 0, 0x0161, 0x7FFFFF50, 3000, 1, 1}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });


// The formats of a run that the filter follows and scrivane-encode predicts with, one row a path.
struct PlanCase {
    const char* name;
    bool ownConversion;
    bool hasOverride;
    DWORD flags, channels, bits, rate; // the override as the filter stores it
    WORD inputChannels, inputBits;
    DWORD inputRate;
    // Expected.
    bool converts, insertsLfe;
    WORD writerChannels;
    DWORD encodedRate;
    WORD encodedChannels, encodedBits;
};

class RunFormatsTest : public testing::TestWithParam<PlanCase> {};

TEST_P(RunFormatsTest, FollowsTheModeTheOverrideAndTheInput) {
    const PlanCase& c = GetParam();
    OutputFormatOverride stored = {sizeof(OutputFormatOverride), c.channels, c.bits, c.rate, c.flags};
    WAVEFORMATEX input = {};
    input.wFormatTag = WAVE_FORMAT_PCM;
    input.nChannels = c.inputChannels;
    input.wBitsPerSample = c.inputBits;
    input.nSamplesPerSec = c.inputRate;
    input.nBlockAlign = static_cast<WORD>(c.inputChannels * c.inputBits / 8);
    input.nAvgBytesPerSec = input.nBlockAlign * c.inputRate;

    const RunFormats plan = PlanRunFormats(c.ownConversion, c.hasOverride ? &stored : nullptr, input);
    EXPECT_EQ(plan.converts, c.converts);
    EXPECT_EQ(plan.insertsLfe, c.insertsLfe);
    // WAVEFORMATEX is packed: its fields are read into values before they are compared.
    const WORD writerChannels = plan.writerInput.nChannels;
    const DWORD encodedRate = plan.encoded.nSamplesPerSec;
    const WORD encodedChannels = plan.encoded.nChannels, encodedBits = plan.encoded.wBitsPerSample;
    EXPECT_EQ(writerChannels, c.writerChannels);
    EXPECT_EQ(encodedRate, c.encodedRate);
    EXPECT_EQ(encodedChannels, c.encodedChannels);
    EXPECT_EQ(encodedBits, c.encodedBits);
    if (c.converts) {
        // The converter's target is a whole format: its block and byte rate follow the new values.
        const WORD blockAlign = plan.writerInput.nBlockAlign;
        const DWORD byteRate = plan.writerInput.nAvgBytesPerSec;
        EXPECT_EQ(blockAlign, c.encodedChannels * c.encodedBits / 8);
        EXPECT_EQ(byteRate, DWORD{blockAlign} * c.encodedRate);
    }
}

const DWORD kAll = OVERRIDE_CHANNELS | OVERRIDE_BITS | OVERRIDE_RATE;

INSTANTIATE_TEST_SUITE_P(
    Paths, RunFormatsTest,
    testing::Values(
        PlanCase{"OwnWithoutOverride", true, false, 0, 0, 0, 0, 2, 16, 44100, false, false, 2, 44100, 2, 16},
        PlanCase{"OwnFlaggedRateOnly", true, true, OVERRIDE_RATE, 1, 8, 22050, 2, 16, 44100, true, false, 2,
                 22050, 2, 16},
        PlanCase{"OwnOverrideEqualToInput", true, true, kAll, 2, 16, 44100, 2, 16, 44100, false, false, 2, 44100,
                 2, 16},
        PlanCase{"OwnWiderThanStereoIsLeft", true, true, kAll, 2, 16, 22050, 6, 16, 48000, false, false, 6,
                 48000, 6, 16},
        PlanCase{"WriterWithoutOverride", false, false, 0, 0, 0, 0, 6, 24, 48000, false, false, 6, 48000, 6, 24},
        PlanCase{"WriterTakesTheOverrideAsItStands", false, true, kAll, 1, 16, 32000, 2, 24, 48000, false, false,
                 2, 32000, 1, 16},
        PlanCase{"WriterAddsLfeToFiveChannels", false, true, kAll, 6, 16, 48000, 5, 16, 48000, false, true, 6,
                 48000, 6, 16},
        PlanCase{"WriterAddsLfeToSevenChannels", false, true, kAll, 8, 24, 96000, 7, 24, 96000, false, true, 8,
                 96000, 8, 24},
        PlanCase{"WriterAddsNoLfeToStereo", false, true, kAll, 3, 16, 44100, 2, 16, 44100, false, false, 2, 44100,
                 3, 16}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

} // namespace
