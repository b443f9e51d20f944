// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole encoding runs through the run control and the runtime stand-in "wmvcore.dll", checked by decoding
// the files with FFmpeg: the stream's codec, rate and channels, and the decoded length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "encoding/EncoderRunControl.h"
#include "platform/audio.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"

namespace {

class NoEvents : public EncodingEventSink {
public:
    void NotifyEncodingEvent(long code, LONG_PTR, LONG_PTR) override { ADD_FAILURE() << "event " << code; }
};

// A tone of 441 Hz on both channels: 16-bit stereo at 44100 Hz.
std::vector<BYTE> StereoTone(DWORD frames) {
    std::vector<BYTE> data(frames * 4);
    for (DWORD i = 0; i < frames; ++i) {
        const auto sample = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 441 * i / 44100.0));
        for (int channel = 0; channel < 2; ++channel) {
            data[i * 4 + channel * 2] = static_cast<BYTE>(sample & 0xFF);
            data[i * 4 + channel * 2 + 1] = static_cast<BYTE>((sample >> 8) & 0xFF);
        }
    }
    return data;
}

// The file as FFmpeg sees it: its stream, and its decoded frames at the stream's own rate and channels.
struct Decoded {
    judge::StreamInfo stream;
    size_t frames = 0;
};

Decoded Decode(const std::string& file) {
    Decoded decoded;
    decoded.stream = judge::Probe(file);
    decoded.frames = judge::Decode(file).size() / size_t(std::max(decoded.stream.channels, 1));
    return decoded;
}

void ExpectStream(const Decoded& decoded, int rate, int channels) {
    EXPECT_EQ(decoded.stream.codec, "wmav2");
    EXPECT_EQ(decoded.stream.sampleRate, rate);
    EXPECT_EQ(decoded.stream.channels, channels);
}

class StandInRunTest : public ::testing::Test {
protected:
    StandInRunTest() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        fileName = std::string("StandInRunTest-") + test->name() + ".wma";
        std::remove(fileName.c_str());
        for (char c : fileName) {
            wideName.push_back(static_cast<WCHAR>(c));
        }
    }

    ~StandInRunTest() override {
        control.StopEncoding();
        std::remove(fileName.c_str());
        CoUninitialize();
    }

    // Two seconds of the tone in buffers of a tenth of a second, then the end of the run.
    void Run() {
        WAVEFORMATEX input = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        ASSERT_EQ(control.StartEncoding(&input, wideName.c_str()), S_OK);
        const std::vector<BYTE> tone = StereoTone(88200);
        for (size_t offset = 0; offset < tone.size(); offset += 17640) {
            ASSERT_EQ(control.WriteAudio(tone.data() + offset, 17640), S_OK);
        }
        ASSERT_EQ(control.StopEncoding(), S_OK);
    }

    CCritSec lock;
    NoEvents events;
    EncoderRunControl control{lock, events};
    std::string fileName;
    std::basic_string<WCHAR> wideName;
};

// Every input frame comes back; the codec works in frames of 2048 samples, so a decoder may add up to two of
// them (the last one padded, one of coding delay). The resampler of own conversion keeps its last few input
// frames, which `lost` allows for.
void ExpectLength(size_t decoded, size_t written, size_t lost = 0) {
    EXPECT_GE(decoded, written - lost);
    EXPECT_LE(decoded, written + 2 * 2048);
}

TEST_F(StandInRunTest, ConstantBitRateStereo) {
    Run();
    const Decoded decoded = Decode(fileName);
    ExpectStream(decoded, 44100, 2);
    ExpectLength(decoded.frames, 88200);
}

TEST_F(StandInRunTest, QualityBasedVariableBitRate) {
    EncoderSettings settings = {36, 75, 128000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0};
    ASSERT_EQ(control.SetEncoderSettings(&settings), S_OK);
    Run();
    const Decoded decoded = Decode(fileName);
    ExpectStream(decoded, 44100, 2);
    ExpectLength(decoded.frames, 88200);
}

TEST_F(StandInRunTest, OwnConversionToMono22050) {
    EncoderSettings settings = {24, 0, 64000, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(control.SetEncoderSettings(&settings), S_OK);
    OutputFormatOverride mono = {20, 1, 16, 22050, OVERRIDE_CHANNELS | OVERRIDE_BITS | OVERRIDE_RATE};
    ASSERT_EQ(control.SetOutputFormatOverride(&mono), S_OK);
    Run();
    const Decoded decoded = Decode(fileName);
    ExpectStream(decoded, 22050, 1);
    ExpectLength(decoded.frames, 44100, 8);
}

} // namespace
