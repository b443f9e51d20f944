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
    EXPECT_EQ(request.stream.formatTag, c.formatTag);
    EXPECT_EQ(request.stream.rateSelector, c.rateSelector);
    EXPECT_EQ(request.stream.bufferWindow, c.window);
    EXPECT_EQ(request.vbr, c.vbr);
    EXPECT_EQ(request.passes, c.passes);
    EXPECT_EQ(request.stream.sampleRate, 48000u);
    EXPECT_EQ(request.stream.channels, 6u);
    EXPECT_EQ(request.stream.bitsPerSample, 24u);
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

} // namespace
