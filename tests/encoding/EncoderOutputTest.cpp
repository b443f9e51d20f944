// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder output against the recording runtime: the open sequence and its error states, the writer's
// input type, the DRM attributes, the sample times and the retry loop.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoding/EncoderOutput.h"
#include "platform/audio.h"
#include "tests/support/recording/RecordingRuntime.h"

namespace {

const HRESULT kLate = static_cast<HRESULT>(0xC00D002E);

std::vector<DWORD> waits;
void RecordWait(DWORD milliseconds) {
    waits.push_back(milliseconds);
}

OpenParameters Stereo44k(const std::string& fileName) {
    return OpenParameters{fileName.c_str(), 0x0161, 128000, 44100, 16, 2, 44100, 16, 2, 0, 1, 0, 0, 0, 0,
                          nullptr, nullptr};
}

class EncoderOutputTest : public ::testing::Test {
protected:
    EncoderOutputTest() : fileName(TestFileName(".wma")) {
        waits.clear();
        output.SetRetryWait(RecordWait);
    }

    void TearDown() override {
        output.CloseOutput();
        EXPECT_EQ(runtime->LiveObjects(), 0) << "a runtime object was not released";
        DeleteFileA(fileName.c_str());
    }

    std::vector<unsigned long long> SampleTimes() const {
        std::vector<unsigned long long> times;
        for (const std::string& call : runtime.Calls("Writer.WriteSample")) {
            times.push_back(RecordingRuntime::Number(call, "time"));
        }
        return times;
    }

    std::string InputType() const {
        const std::vector<std::string> set = runtime.Calls("Writer.SetInputProps");
        return set.empty() ? "" : set.back();
    }

    RecordingRuntime runtime;
    std::string fileName;
    EncoderOutput output;
};

TEST_F(EncoderOutputTest, SamplesAreStampedWithTheEndOfTheirAudio) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    const std::vector<BYTE> tenth(17640); // 0.1 s at 176400 bytes per second
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(output.WriteBuffer(tenth.data(), static_cast<DWORD>(tenth.size())), 1);
    }
    EXPECT_EQ(SampleTimes(), (std::vector<unsigned long long>{1000000, 2000000, 3000000}));
    for (const std::string& call : runtime.Calls("Writer.WriteSample")) {
        EXPECT_EQ(RecordingRuntime::Field(call, "input"), "0");
        EXPECT_EQ(RecordingRuntime::Field(call, "flags"), "0");
        EXPECT_EQ(RecordingRuntime::Field(call, "length"), "17640");
    }
}

struct RoundingCase {
    DWORD firstLength;
    unsigned long long time;
};

class SampleTimeRoundingTest : public EncoderOutputTest,
                               public ::testing::WithParamInterface<RoundingCase> {};

// 8000 Hz 8-bit mono is 8 bytes a millisecond: times are whole milliseconds, rounded to the nearest.
TEST_P(SampleTimeRoundingTest, RoundsToWholeMilliseconds) {
    OpenParameters params = Stereo44k(fileName);
    params.inputSampleRate = params.outputSampleRate = 8000;
    params.inputBits = params.outputBits = 8;
    params.inputChannels = params.outputChannels = 1;
    ASSERT_EQ(output.OpenOutput(params), 1);
    const std::vector<BYTE> data(GetParam().firstLength, 0x80);
    ASSERT_EQ(output.WriteBuffer(data.data(), GetParam().firstLength), 1);
    EXPECT_EQ(SampleTimes(), std::vector<unsigned long long>{GetParam().time});
}

INSTANTIATE_TEST_SUITE_P(Mono8k, SampleTimeRoundingTest,
                         ::testing::Values(RoundingCase{1, 0}, RoundingCase{3, 0}, RoundingCase{4, 10000},
                                           RoundingCase{8, 10000}, RoundingCase{12, 20000}));

TEST_F(EncoderOutputTest, TimesStayExactBeyondTwoGigabytes) {
    OpenParameters params = Stereo44k(fileName);
    ASSERT_EQ(output.OpenOutput(params), 1);
    const DWORD chunk = 176400u * 1000; // 1000 s of audio, 176.4 MB
    const std::vector<BYTE> data(chunk);
    for (int i = 0; i < 13; ++i) { // 2.29 GB in all, past 2^31 bytes
        ASSERT_EQ(output.WriteBuffer(data.data(), chunk), 1);
    }
    EXPECT_EQ(SampleTimes().back(), 13000ull * 10000000);
}

TEST_F(EncoderOutputTest, EachRunTimesFromItsOwnFirstBuffer) {
    const std::vector<BYTE> tenth(17640);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
        ASSERT_EQ(output.WriteBuffer(tenth.data(), 17640), 1);
        output.CloseOutput();
    }
    EXPECT_EQ(SampleTimes(), (std::vector<unsigned long long>{1000000, 1000000}));
}

TEST_F(EncoderOutputTest, TheInputTypeIsReadIntoRoomFor1042FormatBytes) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    const std::vector<std::string> reads = runtime.Calls("InputProps.GetMediaType");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(RecordingRuntime::Number(reads[0], "size"), sizeof(WM_MEDIA_TYPE) + 1042);
    EXPECT_EQ(RecordingRuntime::Field(reads[0], "cbFormat"), "1042");
}

TEST_F(EncoderOutputTest, StereoInputIsAPlainWaveFormat) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    const std::string type = InputType();
    EXPECT_EQ(RecordingRuntime::Field(type, "major"), "{73647561-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(RecordingRuntime::Field(type, "sub"), "{00000001-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(RecordingRuntime::Field(type, "fixed"), "1");
    EXPECT_EQ(RecordingRuntime::Field(type, "temporal"), "0");
    EXPECT_EQ(RecordingRuntime::Field(type, "sampleSize"), "4");
    EXPECT_EQ(RecordingRuntime::Field(type, "formattype"), "{05589F81-C356-11CE-BF01-00AA0055595A}");
    EXPECT_EQ(RecordingRuntime::Field(type, "cbFormat"), "18");
    const std::vector<BYTE> block = RecordingRuntime::Bytes(type, "format");
    ASSERT_EQ(block.size(), sizeof(WAVEFORMATEX));
    WAVEFORMATEX format;
    std::memcpy(&format, block.data(), sizeof(format));
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
}

struct ExtensibleCase {
    DWORD channels, bits, validBits, mask;
    WORD expectedValidBits;
};

class ExtensibleInputTest : public EncoderOutputTest, public ::testing::WithParamInterface<ExtensibleCase> {};

TEST_P(ExtensibleInputTest, MoreThanTwoChannelsMakeAnExtensibleFormat) {
    const ExtensibleCase& c = GetParam();
    OpenParameters params = Stereo44k(fileName);
    params.inputChannels = params.outputChannels = c.channels;
    params.inputBits = params.outputBits = c.bits;
    params.validBits = c.validBits;
    params.channelMask = c.mask;
    ASSERT_EQ(output.OpenOutput(params), 1);

    const std::string type = InputType();
    EXPECT_EQ(RecordingRuntime::Field(type, "cbFormat"), "40") << "the size of the block written";
    const WORD blockAlign = static_cast<WORD>(c.bits / 8 * c.channels);
    EXPECT_EQ(RecordingRuntime::Number(type, "sampleSize"), blockAlign);
    const std::vector<BYTE> block = RecordingRuntime::Bytes(type, "format");
    ASSERT_EQ(block.size(), sizeof(WAVEFORMATEXTENSIBLE));
    WAVEFORMATEXTENSIBLE format;
    std::memcpy(&format, block.data(), sizeof(format));
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format.Format.nChannels, c.channels);
    EXPECT_EQ(format.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.Format.nBlockAlign, blockAlign);
    EXPECT_EQ(format.Format.nAvgBytesPerSec, blockAlign * 44100u);
    EXPECT_EQ(format.Format.wBitsPerSample, c.bits);
    EXPECT_EQ(format.Format.cbSize, 22);
    EXPECT_EQ(format.Samples.wValidBitsPerSample, c.expectedValidBits);
    EXPECT_EQ(format.dwChannelMask, c.mask);
    EXPECT_TRUE(format.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExtensibleInputTest,
                         ::testing::Values(ExtensibleCase{3, 16, 0, 0, 16},       // valid bits 0: the width
                                           ExtensibleCase{6, 24, 20, 0x3F, 20},   // valid bits as given
                                           ExtensibleCase{8, 16, 0, 0x63F, 16})); // 7.1 with its LFE

TEST_F(EncoderOutputTest, NoDrmSwitchSetsNoAttributes) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    EXPECT_TRUE(runtime.Calls("HeaderInfo.SetAttribute").empty());
}

TEST_F(EncoderOutputTest, TheDrmSwitchMarksTheWholeFile) {
    OpenParameters params = Stereo44k(fileName);
    params.drmEnabled = 5; // passed on unchanged
    ASSERT_EQ(output.OpenOutput(params), 1);
    EXPECT_EQ(runtime.Calls("HeaderInfo.SetAttribute"),
              (std::vector<std::string>{
                  "HeaderInfo.SetAttribute stream=0 name=Use_DRM type=3 size=4 value=5",
                  "HeaderInfo.SetAttribute stream=0 name=DRM_Flags type=0 size=4 value=11",
                  "HeaderInfo.SetAttribute stream=0 name=DRM_Level type=0 size=4 value=150"}));
}

HeaderAttributes TitleAndTrack() {
    HeaderAttributes attributes;
    const DWORD track = 7;
    EXPECT_EQ(
        attributes.Set(WIDE("Title"), WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(WIDE("Orvell")), 14),
        S_OK);
    EXPECT_EQ(
        attributes.Set(WIDE("WM/TrackNumber"), WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&track), 4),
        S_OK);
    return attributes;
}

TEST_F(EncoderOutputTest, DescriptiveAttributesFollowTheDrmMarkBeforeTheFileIsNamed) {
    const HeaderAttributes attributes = TitleAndTrack();
    OpenParameters params = Stereo44k(fileName);
    params.drmEnabled = 1;
    params.attributes = &attributes;
    ASSERT_EQ(output.OpenOutput(params), 1);
    // From the first attribute on: the attribute calls whole, then the names of the calls that follow.
    std::vector<std::string> tail;
    for (const std::string& line : runtime.Log()) {
        if (line.rfind("HeaderInfo.SetAttribute", 0) == 0) {
            tail.push_back(line);
        } else if (!tail.empty()) {
            tail.push_back(line.substr(0, line.find(' ')));
        }
    }
    EXPECT_EQ(
        tail,
        (std::vector<std::string>{
            "HeaderInfo.SetAttribute stream=0 name=Use_DRM type=3 size=4 value=1",
            "HeaderInfo.SetAttribute stream=0 name=DRM_Flags type=0 size=4 value=11",
            "HeaderInfo.SetAttribute stream=0 name=DRM_Level type=0 size=4 value=150",
            "Writer.QueryInterface",
            "HeaderInfo.SetAttribute stream=0 name=Title type=1 size=14 value=4f007200760065006c006c000000",
            "HeaderInfo.SetAttribute stream=0 name=WM/TrackNumber type=0 size=4 value=7",
            "Writer.SetOutputFilename", "Writer.BeginWriting"}));
}

TEST_F(EncoderOutputTest, ARefusedAttributeFailsTheOpen) {
    const HeaderAttributes attributes = TitleAndTrack();
    runtime->FailCall("HeaderInfo.SetAttribute", "name=Title", E_INVALIDARG, 0, 1);
    OpenParameters params = Stereo44k(fileName);
    params.attributes = &attributes;
    EXPECT_EQ(output.OpenOutput(params), 0);
    EXPECT_EQ(output.ErrorState(), 1u);
    EXPECT_EQ(runtime.Calls("HeaderInfo.SetAttribute").size(), 1u) << "the first failure stops";
    EXPECT_TRUE(runtime.Calls("Writer.BeginWriting").empty());
    EXPECT_EQ(runtime->LiveObjects(), 0);
}

TEST_F(EncoderOutputTest, ABufferWindowOfZeroIsThreeSeconds) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    EXPECT_EQ(RecordingRuntime::Field(runtime.Calls("Profile.AddStream").at(0), "window"), "3000");
}

TEST_F(EncoderOutputTest, AQualityAsksForVariableBitRateAtThatQuality) {
    OpenParameters params = Stereo44k(fileName);
    params.vbrQuality = 0x50;
    ASSERT_EQ(output.OpenOutput(params), 1);
    const std::string stream = runtime.Calls("Profile.AddStream").at(0);
    EXPECT_NE(stream.find("property:_VBRENABLED=(type=3 size=4 value=1)"), std::string::npos) << stream;
    const std::vector<BYTE> block = RecordingRuntime::Bytes(stream, "format");
    ASSERT_GE(block.size(), sizeof(WAVEFORMATEX));
    WAVEFORMATEX chosen;
    std::memcpy(&chosen, block.data(), sizeof(chosen));
    EXPECT_EQ(chosen.nAvgBytesPerSec, 0x7FFFFF50u) << "rate selector 0x7FFFFF50";
}

TEST_F(EncoderOutputTest, NoQualityAsksForTheBitRate) {
    OpenParameters params = Stereo44k(fileName);
    params.bitRate = 64000;
    ASSERT_EQ(output.OpenOutput(params), 1);
    const std::string stream = runtime.Calls("Profile.AddStream").at(0);
    EXPECT_NE(stream.find("property:_VBRENABLED=(type=3 size=4 value=0)"), std::string::npos) << stream;
    EXPECT_EQ(RecordingRuntime::Field(stream, "bitrate"), "64000");
}

TEST_F(EncoderOutputTest, TheFileNameReachesTheWriter) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    EXPECT_EQ(RecordingRuntime::Field(runtime.Calls("Writer.SetOutputFilename").at(0), "name"), fileName);
    EXPECT_TRUE(FileExists(fileName));
}

TEST_F(EncoderOutputTest, CloseFlushesAndEndsWriting) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    output.CloseOutput();
    EXPECT_EQ(runtime.Calls("Writer.Flush").size(), 1u);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    output.CloseOutput();
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u) << "nothing is held after a close";
}

TEST_F(EncoderOutputTest, ASecondOpenLetsTheFirstWriterGoWithoutEndingIt) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    EXPECT_EQ(runtime.Calls("Runtime.WMCreateWriter").size(), 2u);
    EXPECT_TRUE(runtime.Calls("Writer.EndWriting").empty());
}

TEST_F(EncoderOutputTest, ABeginWritingFailureLeavesNoFile) {
    runtime->FailCall("Writer.BeginWriting", "", static_cast<HRESULT>(0xC00D001D), 0, 1);
    EXPECT_EQ(output.OpenOutput(Stereo44k(fileName)), 0);
    EXPECT_EQ(output.ErrorState(), 1u);
    EXPECT_EQ(runtime.Calls("Writer.BeginWriting").at(0), "Writer.BeginWriting file=created");
    EXPECT_FALSE(FileExists(fileName));
}

struct OpenFailureCase {
    const char* call;
    const char* match;
    HRESULT result;
    DWORD errorState;
};

class OpenFailureTest : public EncoderOutputTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, SetsTheErrorStateAndHoldsNothing) {
    const OpenFailureCase& c = GetParam();
    runtime->FailCall(c.call, c.match, c.result, 0, 1);
    OpenParameters params = Stereo44k(fileName);
    params.drmEnabled = 1;
    EXPECT_EQ(output.OpenOutput(params), 0);
    EXPECT_EQ(output.ErrorState(), c.errorState);
    EXPECT_EQ(runtime->LiveObjects(), 0) << "the writer and the input properties are released";
    EXPECT_TRUE(runtime.Calls("Writer.EndWriting").empty());
    const std::vector<BYTE> data(4);
    EXPECT_EQ(output.WriteBuffer(data.data(), 4), 0);
    output.ClearError();
    EXPECT_EQ(output.ErrorState(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, OpenFailureTest,
                         ::testing::Values(OpenFailureCase{"Runtime.WMCreateWriter", "", E_FAIL, 2},
                                           OpenFailureCase{"Profile.SetName", "", E_FAIL, 1},
                                           OpenFailureCase{"Writer.SetProfile", "", E_FAIL, 1},
                                           OpenFailureCase{"Writer.GetInputCount", "", E_FAIL, 1},
                                           OpenFailureCase{"Writer.GetInputProps", "", E_FAIL, 1},
                                           OpenFailureCase{"InputProps.GetMediaType", "", E_FAIL, 1},
                                           OpenFailureCase{"InputProps.SetMediaType", "", E_FAIL, 1},
                                           OpenFailureCase{"Writer.SetInputProps", "", E_OUTOFMEMORY, 2},
                                           OpenFailureCase{"Writer.SetInputProps", "", E_INVALIDARG, 1},
                                           OpenFailureCase{"Writer.QueryInterface", "iid=IWMHeaderInfo",
                                                           E_NOINTERFACE, 1},
                                           OpenFailureCase{"HeaderInfo.SetAttribute", "Use_DRM", E_FAIL, 1},
                                           OpenFailureCase{"HeaderInfo.SetAttribute", "DRM_Level", E_FAIL, 1},
                                           OpenFailureCase{"Writer.SetOutputFilename", "", E_FAIL, 1}));

TEST_F(EncoderOutputTest, NoMatchingCodecFormatIsErrorStateOne) {
    OpenParameters params = Stereo44k(fileName);
    params.outputSampleRate = 12345;
    EXPECT_EQ(output.OpenOutput(params), 0);
    EXPECT_EQ(output.ErrorState(), 1u);
    EXPECT_TRUE(runtime.Calls("Writer.SetProfile").empty());
}

TEST_F(EncoderOutputTest, OnlyTheDrmFlagsAttributeIsBestEffort) {
    runtime->FailCall("HeaderInfo.SetAttribute", "DRM_Flags", E_FAIL, 0, 1);
    OpenParameters params = Stereo44k(fileName);
    params.drmEnabled = 1;
    EXPECT_EQ(output.OpenOutput(params), 1);
}

TEST_F(EncoderOutputTest, UseDrmFailingSetsNoFurtherAttribute) {
    runtime->FailCall("HeaderInfo.SetAttribute", "Use_DRM", E_FAIL, 0, 1);
    OpenParameters params = Stereo44k(fileName);
    params.drmEnabled = 1;
    EXPECT_EQ(output.OpenOutput(params), 0);
    EXPECT_EQ(runtime.Calls("HeaderInfo.SetAttribute").size(), 1u);
}

struct RetryCase {
    const char* name;
    std::vector<HRESULT> answers; // of the first WriteSample calls; S_OK after them
    int result;
    size_t attempts;
};

class RetryTest : public EncoderOutputTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, WaitsForAWriterThatIsNotReady) {
    const RetryCase& c = GetParam();
    for (size_t i = 0; i < c.answers.size(); ++i) {
        runtime->FailCall("Writer.WriteSample", "", c.answers[i], static_cast<LONG>(i), 1);
    }
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    const std::vector<BYTE> data(17640);
    EXPECT_EQ(output.WriteBuffer(data.data(), 17640), c.result);
    const std::vector<unsigned long long> times = SampleTimes();
    ASSERT_EQ(times.size(), c.attempts);
    for (unsigned long long time : times) {
        EXPECT_EQ(time, 1000000u) << "every attempt carries the first one's time";
    }
    EXPECT_EQ(waits, std::vector<DWORD>(c.attempts - 1, 100));
    EXPECT_EQ(output.ErrorState(), c.result == 1 ? 0u : 64u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    ::testing::Values(RetryCase{"ReadyAtOnce", {}, 1, 1}, RetryCase{"LateOnce", {kLate}, 1, 2},
                      // Once retrying, any failure earns another try.
                      RetryCase{"LateThenFailing", {kLate, E_FAIL, kLate}, 1, 4},
                      RetryCase{"OtherFailureIsNotRetried", {E_FAIL}, 0, 1},
                      RetryCase{"AlwaysLate", std::vector<HRESULT>(301, kLate), 0, 301},
                      RetryCase{"ReadyAtTheLastRetry", std::vector<HRESULT>(300, kLate), 1, 301}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(EncoderOutputTest, AfterAFailedWriteNothingReachesTheWriterButCloseStillFinishes) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    runtime->FailCall("Writer.AllocateSample", "", E_OUTOFMEMORY, 0, 1);
    const std::vector<BYTE> data(17640);
    EXPECT_EQ(output.WriteBuffer(data.data(), 17640), 0);
    EXPECT_EQ(output.ErrorState(), 64u);
    EXPECT_EQ(output.WriteBuffer(data.data(), 17640), 0);
    EXPECT_EQ(runtime.Calls("Writer.AllocateSample").size(), 1u);
    output.CloseOutput();
    EXPECT_EQ(runtime.Calls("Writer.Flush").size(), 1u);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    EXPECT_EQ(output.ErrorState(), 64u) << "kept until the next open";
}

TEST_F(EncoderOutputTest, ABufferThatCannotBeFilledIsAWriteFailure) {
    ASSERT_EQ(output.OpenOutput(Stereo44k(fileName)), 1);
    runtime->FailCall("Sample.GetBuffer", "", E_FAIL, 0, 1);
    const std::vector<BYTE> data(64);
    EXPECT_EQ(output.WriteBuffer(data.data(), 64), 0);
    EXPECT_EQ(output.ErrorState(), 64u);
    EXPECT_TRUE(runtime.Calls("Writer.WriteSample").empty());
}

} // namespace
