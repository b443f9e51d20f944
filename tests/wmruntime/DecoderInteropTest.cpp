// SPDX-License-Identifier: LGPL-2.1-or-later
// Our encoder's files of several sample rates, channel counts and bit rates decode in FFmpeg and in
// GStreamer without a warning or an error, to the input's length.
//
// FFmpeg's command line notes at warning level that it guessed a channel layout for every Windows Media
// Audio file, since WAVEFORMATEX carries no channel mask; that is the container's lack, not the stream's, so
// the check asks it not to guess (-guess_layout_max 0) and every decoder warning still shows. FFmpeg drops
// the decoder's start-up and gives back whole frames, so its audio is the input's from the first sample to
// the last, and less than two frames after it. GStreamer keeps the start-up and times the stream by the
// container's clock instead, so its length is the input's to within a few frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/RuntimeClient.h"
#include "tests/wmruntime/Signals.h"

namespace {

struct InteropCase {
    const char* name;
    FormatRequest format;
};

const InteropCase kCases[] = {
    {"cbr_44100_stereo_128k", {false, 128000, 44100, 2, 1}}, {"cbr_48000_stereo_192k", {false, 192000, 48000, 2, 1}},
    {"cbr_44100_mono_48k", {false, 48000, 44100, 1, 1}},     {"cbr_32000_mono_48k", {false, 48000, 32000, 1, 1}},
    {"cbr_22050_stereo_32k", {false, 32000, 22050, 2, 1}},   {"cbr_16000_mono_24k", {false, 24000, 16000, 1, 1}},
    {"cbr_8000_mono_24k", {false, 24000, 8000, 1, 1}},       {"quality_75_44100_stereo", {true, 75, 44100, 2, 1}},
    // The lowest rate at a high, a middle and a low sample rate: streams whose high bands may be noise.
    {"cbr_48000_stereo_24k", {false, 24000, 48000, 2, 1}},   {"cbr_11025_stereo_24k", {false, 24000, 11025, 2, 1}},
    {"cbr_22050_mono_24k", {false, 24000, 22050, 1, 1}},
};

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t SamplesIn(const std::string& rawFloats, WORD channels) {
    return rawFloats.size() / (sizeof(float) * channels);
}

class DecoderInterop : public testing::TestWithParam<InteropCase> {};

TEST_P(DecoderInterop, FfmpegAndGstreamerDecodeTheInputsLengthWithoutAWarning) {
    const InteropCase& test = GetParam();
    const DWORD rate = test.format.sampleRate;
    const WORD channels = test.format.channels;
    // A length that ends part way through a frame.
    const Planar input = TonesAndPinkNoise(rate, channels, 1.5 + 37.0 / rate);
    const size_t length = input[0].size();
    FileRequest request;
    request.profile.format = test.format;
    request.input = {rate, channels, 16};
    const std::string path = ScratchDirectory() + "/" + test.name + ".wma";
    std::string step;
    ASSERT_EQ(WriteFile(path, request, ToPcm(input, 16, false), &step), S_OK) << step;
    const size_t frame = judge::WmaFrameLength(int(rate));

    const std::string ffmpegErrors = path + ".ffmpeg";
    int status = -1;
    const std::string ffmpeg = shell::Capture("ffmpeg -nostdin -v warning -guess_layout_max 0 -i " +
                                                  shell::Quote(path) + " -f f32le -acodec pcm_f32le - 2>" +
                                                  shell::Quote(ffmpegErrors),
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadText(ffmpegErrors), "");
    EXPECT_GE(SamplesIn(ffmpeg, channels), length) << "FFmpeg: every input sample";
    EXPECT_LT(SamplesIn(ffmpeg, channels), length + 2 * frame) << "FFmpeg: nothing much past the input";

    const std::string decoded = path + ".gst";
    const std::string gstreamer = shell::Capture("gst-launch-1.0 filesrc location=" + shell::Quote(path) +
                                                     " ! decodebin ! audioconvert ! audio/x-raw,format=F32LE "
                                                     "! filesink location=" +
                                                     shell::Quote(decoded) + " 2>&1",
                                                 &status);
    EXPECT_EQ(status, 0) << gstreamer;
    EXPECT_EQ(gstreamer.find("WARNING"), std::string::npos) << gstreamer;
    EXPECT_EQ(gstreamer.find("ERROR"), std::string::npos) << gstreamer;
    const size_t gstreamerLength = SamplesIn(ReadText(decoded), channels);
    EXPECT_GT(gstreamerLength + 3 * frame, length) << "GStreamer";
    EXPECT_LT(gstreamerLength, length + 3 * frame) << "GStreamer";
    std::remove(ffmpegErrors.c_str());
    std::remove(decoded.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderInterop, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InteropCase>& info) { return std::string(info.param.name); });

} // namespace
