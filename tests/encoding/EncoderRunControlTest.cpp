// SPDX-License-Identifier: LGPL-2.1-or-later
// The run control against the recording runtime: settings and override records, the conversion path each
// start chooses, what each buffer becomes on its way to the writer, and how failures are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoding/EncoderRunControl.h"
#include "platform/PathLimits.h"
#include "tests/support/recording/RecordingRuntime.h"

namespace {

struct Event {
    long code;
    LONG_PTR param1, param2;
};

class RecordedEvents : public EncodingEventSink {
public:
    void NotifyEncodingEvent(long code, LONG_PTR param1, LONG_PTR param2) override {
        events.push_back(Event{code, param1, param2});
    }
    std::vector<Event> events;
};

void NoWait(DWORD) {}

WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;
    return format;
}

OutputFormatOverride Override(DWORD channels, DWORD bits, DWORD rate, DWORD flags = 7) {
    return OutputFormatOverride{20, channels, bits, rate, flags};
}

EncoderSettings Settings(DWORD size = 36) {
    EncoderSettings settings = {};
    settings.cbSize = size;
    settings.bitRate = 128000;
    settings.codec = 3;
    return settings;
}

std::basic_string<WCHAR> Wide(const std::string& text) {
    std::basic_string<WCHAR> wide(text.size() + 1, 0);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(text.size());
    return wide;
}

// The fields of a WAVEFORMATEX hex block in a log line.
WAVEFORMATEX BlockOf(const std::string& line) {
    WAVEFORMATEX format = {};
    const std::vector<BYTE> block = RecordingRuntime::Bytes(line, "format");
    if (block.size() >= sizeof(format)) {
        std::memcpy(&format, block.data(), sizeof(format));
    }
    return format;
}

DWORD ChannelMaskOf(const std::string& line) {
    const std::vector<BYTE> block = RecordingRuntime::Bytes(line, "format");
    if (block.size() < sizeof(WAVEFORMATEXTENSIBLE)) {
        return 0;
    }
    WAVEFORMATEXTENSIBLE format;
    std::memcpy(&format, block.data(), sizeof(format));
    return format.dwChannelMask;
}

class EncoderRunControlTest : public ::testing::Test {
protected:
    EncoderRunControlTest() : fileName(TestFileName(".wma")), wideName(Wide(fileName)) {
        control.SetRetryWait(NoWait);
    }

    ~EncoderRunControlTest() override {
        control.StopEncoding();
        EXPECT_EQ(runtime->LiveObjects(), 0) << "a runtime object was not released";
        DeleteFileA(fileName.c_str());
    }

    HRESULT Start(const WAVEFORMATEX& input) { return control.StartEncoding(&input, wideName.c_str()); }

    HRESULT Write(DWORD length, BYTE fill = 0x11) {
        const std::vector<BYTE> data(length, fill);
        return control.WriteAudio(data.data(), length);
    }

    // The writer's input format, and the encoded format the profile asked for.
    WAVEFORMATEX InputFormat() const { return BlockOf(Last("Writer.SetInputProps")); }
    WAVEFORMATEX EncodedFormat() const { return BlockOf(Last("Profile.AddStream")); }

    std::string Last(const char* call) const {
        const std::vector<std::string> calls = runtime.Calls(call);
        return calls.empty() ? "" : calls.back();
    }

    std::vector<DWORD> SampleLengths() const {
        std::vector<DWORD> lengths;
        for (const std::string& call : runtime.Calls("Writer.WriteSample")) {
            lengths.push_back(static_cast<DWORD>(RecordingRuntime::Number(call, "length")));
        }
        return lengths;
    }

    RecordingRuntime runtime;
    std::string fileName;
    std::basic_string<WCHAR> wideName;
    CCritSec lock;
    RecordedEvents events;
    EncoderRunControl control{lock, events};
};

TEST_F(EncoderRunControlTest, BuffersOutsideARunAreDropped) {
    EXPECT_EQ(Write(1000), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(Write(1000), S_OK);
    EXPECT_EQ(control.StopEncoding(), S_OK);
    EXPECT_EQ(Write(1000), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{1000});
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    EXPECT_EQ(control.StopEncoding(), S_OK);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
}

TEST_F(EncoderRunControlTest, DefaultSettingsAskForWmaAt128kWithAThreeSecondWindow) {
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    const std::string stream = Last("Profile.AddStream");
    EXPECT_EQ(RecordingRuntime::Field(stream, "sub"), "{00000161-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(RecordingRuntime::Field(stream, "bitrate"), "128000");
    EXPECT_EQ(RecordingRuntime::Field(stream, "window"), "3000");
    EXPECT_TRUE(runtime.Calls("HeaderInfo.SetAttribute").empty());
    const WAVEFORMATEX input = InputFormat();
    EXPECT_EQ(input.nSamplesPerSec, 44100u);
    EXPECT_EQ(input.nChannels, 2);
    EXPECT_EQ(input.wBitsPerSample, 16);
}

TEST_F(EncoderRunControlTest, CodecSelectsTheFormatTag) {
    runtime->ClearCodecs();
    for (WORD tag : {0x0161, 0x0162, 0x0163}) {
        const RecordingFormat format = AudioFormat(44100, 2, 16, 16000, 128000, tag);
        runtime->AddFormat(runtime->AddCodec(), FALSE, &format);
    }
    const struct {
        DWORD codec;
        const char* subtype;
    } cases[] = {{3, "{00000161-0000-0010-8000-00AA00389B71}"},
                 {4, "{00000162-0000-0010-8000-00AA00389B71}"},
                 {5, "{00000163-0000-0010-8000-00AA00389B71}"},
                 {9, "{00000161-0000-0010-8000-00AA00389B71}"}};
    for (const auto& c : cases) {
        EncoderSettings settings = Settings();
        settings.codec = c.codec;
        ASSERT_EQ(control.SetEncoderSettings(&settings), S_OK);
        ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK) << "codec " << c.codec;
        EXPECT_EQ(RecordingRuntime::Field(Last("Profile.AddStream"), "sub"), c.subtype)
            << "codec " << c.codec;
        control.StopEncoding();
    }
}

TEST_F(EncoderRunControlTest, AShortRecordAfterALongOneFallsBackToWmaAndThreeSeconds) {
    runtime->ClearCodecs();
    for (WORD tag : {0x0163, 0x0161}) {
        const RecordingFormat format = AudioFormat(44100, 2, 16, 16000, 128000, tag);
        runtime->AddFormat(runtime->AddCodec(), FALSE, &format);
    }
    EncoderSettings lossless = Settings();
    lossless.codec = 5;
    lossless.bufferWindow = 1234;
    ASSERT_EQ(control.SetEncoderSettings(&lossless), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(RecordingRuntime::Field(Last("Profile.AddStream"), "window"), "1234");
    control.StopEncoding();

    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    const std::string stream = Last("Profile.AddStream");
    EXPECT_EQ(RecordingRuntime::Field(stream, "sub"), "{00000161-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(RecordingRuntime::Field(stream, "window"), "3000");
}

struct SettingsCase {
    const char* name;
    DWORD vbrQuality, passMode, drmEnabled;
    const char* vbrProperty;    // the stream's _VBRENABLED value
    DWORD chosenAvgBytesPerSec; // of the format the search took
    const char* passes;         // "_PASSESUSED" value, "" when none is set
};

class SettingsTest : public EncoderRunControlTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTest, ReachTheEncoderAsGiven) {
    const SettingsCase& c = GetParam();
    runtime.UseCodec(
        {AudioFormat(44100, 2, 16, 16000, 128000)},
        {AudioFormat(44100, 2, 16, 0x7FFFFF00, 64000), AudioFormat(44100, 2, 16, 0x7FFFFF50, 128000)});
    EncoderSettings settings = Settings();
    settings.vbrQuality = c.vbrQuality;
    settings.passMode = c.passMode;
    settings.drmEnabled = c.drmEnabled;
    ASSERT_EQ(control.SetEncoderSettings(&settings), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);

    const std::string stream = Last("Profile.AddStream");
    EXPECT_NE(stream.find(std::string("property:_VBRENABLED=(type=3 size=4 value=") + c.vbrProperty + ")"),
              std::string::npos)
        << stream;
    EXPECT_EQ(EncodedFormat().nAvgBytesPerSec, c.chosenAvgBytesPerSec);
    std::string passes;
    for (const std::string& call : runtime.Calls("CodecInfo.SetCodecEnumerationSetting")) {
        if (RecordingRuntime::Field(call, "name") == "_PASSESUSED") {
            passes = RecordingRuntime::Field(call, "value");
        }
    }
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(runtime.Calls("HeaderInfo.SetAttribute").size(), c.drmEnabled != 0 ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SettingsTest,
    ::testing::Values(SettingsCase{"ConstantRate", 0, 0, 0, "0", 16000, ""},
                      SettingsCase{"QualityFromTheLowByte", 0x150, 0, 0, "1", 0x7FFFFF50, "1"},
                      SettingsCase{"QualityZeroStillVariable", 0x100, 0, 0, "1", 0x7FFFFF00, "1"},
                      SettingsCase{"PassModeOneIsTwoPasses", 0x50, 1, 0, "1", 0x7FFFFF50, "2"},
                      SettingsCase{"PassModeTwoIsOnePass", 0x50, 2, 0, "1", 0x7FFFFF50, "1"},
                      SettingsCase{"Drm", 0, 0, 1, "0", 16000, ""}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_F(EncoderRunControlTest, ARefusedSettingsRecordKeepsTheSettingsInForce) {
    EncoderSettings settings = Settings();
    settings.bitRate = 64000;
    ASSERT_EQ(control.SetEncoderSettings(&settings), S_OK);
    for (DWORD size : {0u, 20u, 28u, 40u}) {
        EncoderSettings refused = Settings(size);
        refused.bitRate = 1;
        EXPECT_EQ(control.SetEncoderSettings(&refused), E_INVALIDARG) << size;
    }
    EXPECT_EQ(control.SetEncoderSettings(nullptr), E_INVALIDARG);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(RecordingRuntime::Field(Last("Profile.AddStream"), "bitrate"), "64000");
}

TEST_F(EncoderRunControlTest, OverrideRecordsAreCheckedIgnoredOrRefused) {
    EXPECT_EQ(control.SetOutputFormatOverride(nullptr), E_INVALIDARG);
    OutputFormatOverride wrongSize = Override(1, 16, 22050);
    wrongSize.cbSize = 16;
    EXPECT_EQ(control.SetOutputFormatOverride(&wrongSize), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(EncodedFormat().nChannels, 2) << "the ignored record set no override";
    control.StopEncoding();

    const OutputFormatOverride mono = Override(1, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&mono), S_OK);
    const OutputFormatOverride tooMany = Override(9, 16, 44100);
    EXPECT_EQ(control.SetOutputFormatOverride(&tooMany), E_FAIL);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(EncodedFormat().nChannels, 2) << "the refused record removed the earlier override";
}

TEST_F(EncoderRunControlTest, NoUsableFileNameFailsTheStartWithItsCause) {
    const WAVEFORMATEX input = Pcm(44100, 16, 2);
    EXPECT_EQ(control.StartEncoding(&input, nullptr), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    EXPECT_NE(control.FailureCause().find("no output file is named"), std::string::npos);
    // One character longer than the file functions take: 260 on Windows, PATH_MAX on Linux.
    const std::basic_string<WCHAR> tooLong(kLongestPathName + 1, 'a');
    EXPECT_EQ(control.StartEncoding(&input, tooLong.c_str()), HRESULT(0x8007007B));
    EXPECT_NE(control.FailureCause().find(std::to_string(kLongestPathName + 1) + " bytes"), std::string::npos);
    EXPECT_FALSE(control.EncodingOpen());
    EXPECT_EQ(Write(1000), S_OK);
    EXPECT_TRUE(runtime.Log().empty());
}

TEST_F(EncoderRunControlTest, TheWriterConvertsToTheOverride) {
    const OutputFormatOverride mono22k = Override(1, 16, 22050);
    ASSERT_EQ(control.SetOutputFormatOverride(&mono22k), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    const WAVEFORMATEX input = InputFormat();
    EXPECT_EQ(input.nSamplesPerSec, 44100u);
    EXPECT_EQ(input.nChannels, 2);
    const WAVEFORMATEX encoded = EncodedFormat();
    EXPECT_EQ(encoded.nSamplesPerSec, 22050u);
    EXPECT_EQ(encoded.nChannels, 1);
    EXPECT_EQ(Write(17640), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{17640}) << "the filter itself converts nothing";
    EXPECT_EQ(control.ConversionBufferSize(), 0u);
}

// An override's unflagged values are the input's, in both modes; the input is 44100 Hz, 16-bit stereo.
struct UnflaggedCase {
    DWORD settingsSize; // 36: the writer converts; 24: the filter does
    DWORD flags;
    WORD channels; // encoded
    WORD bits;
    DWORD rate;
};

class UnflaggedOverrideTest : public EncoderRunControlTest,
                              public ::testing::WithParamInterface<UnflaggedCase> {};

TEST_P(UnflaggedOverrideTest, TakesTheInputsValue) {
    const UnflaggedCase& row = GetParam();
    const EncoderSettings settings = Settings(row.settingsSize);
    ASSERT_EQ(control.SetEncoderSettings(&settings), S_OK);
    const OutputFormatOverride given = Override(1, 8, 22050, row.flags);
    ASSERT_EQ(control.SetOutputFormatOverride(&given), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK) << control.FailureCause();
    const WAVEFORMATEX encoded = EncodedFormat();
    EXPECT_EQ(encoded.nChannels, row.channels);
    EXPECT_EQ(encoded.wBitsPerSample, row.bits);
    EXPECT_EQ(encoded.nSamplesPerSec, row.rate);
}

INSTANTIATE_TEST_SUITE_P(Flags, UnflaggedOverrideTest,
                         ::testing::Values(UnflaggedCase{36, OVERRIDE_CHANNELS, 1, 16, 44100},
                                           UnflaggedCase{36, OVERRIDE_BITS, 2, 8, 44100},
                                           UnflaggedCase{36, OVERRIDE_RATE, 2, 16, 22050},
                                           UnflaggedCase{36, 0, 2, 16, 44100},
                                           UnflaggedCase{24, OVERRIDE_CHANNELS, 1, 16, 44100},
                                           UnflaggedCase{24, OVERRIDE_RATE, 2, 16, 22050},
                                           UnflaggedCase{24, 0, 2, 16, 44100}));

struct LfeCase {
    WORD inputChannels;
    DWORD overrideChannels;
    WORD writerChannels; // of the writer's input
    DWORD mask;
    DWORD handedOver; // bytes of a 1000-byte buffer (a whole number of frames) that reach the writer
};

class LfeTest : public EncoderRunControlTest, public ::testing::WithParamInterface<LfeCase> {};

TEST_P(LfeTest, FiveAndSevenChannelsGainASilentLfeForSixAndEight) {
    const LfeCase& c = GetParam();
    const OutputFormatOverride layout = Override(c.overrideChannels, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&layout), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, c.inputChannels)), S_OK);
    EXPECT_EQ(InputFormat().nChannels, c.writerChannels);
    EXPECT_EQ(ChannelMaskOf(Last("Writer.SetInputProps")), c.mask);

    runtime->RecordSampleData(TRUE);
    const DWORD frames = 1000 / (2u * c.inputChannels);
    ASSERT_EQ(Write(frames * 2 * c.inputChannels, 0x11), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{c.handedOver});
    if (c.writerChannels > c.inputChannels) {
        const std::vector<BYTE> data = RecordingRuntime::Bytes(Last("Writer.WriteSample"), "data");
        ASSERT_EQ(data.size(), c.handedOver);
        EXPECT_EQ(data[6], 0); // the fourth sample of the first frame
        EXPECT_EQ(data[7], 0);
        EXPECT_EQ(data[8], 0x11);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LfeTest,
                         ::testing::Values(LfeCase{5, 6, 6, 0x3F, 1200},  // 100 frames of 10 bytes become 12
                                           LfeCase{7, 8, 8, 0x63F, 1136}, // 71 frames of 14 bytes become 16
                                           LfeCase{4, 5, 4, 0, 1000}, LfeCase{5, 5, 5, 0, 1000},
                                           LfeCase{5, 7, 5, 0, 1000}));

TEST_F(EncoderRunControlTest, AFailedLfeStartLeavesNoInsertionForTheNextRun) {
    const OutputFormatOverride sixChannels = Override(6, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&sixChannels), S_OK);
    runtime->FailCall("Writer.BeginWriting", "", E_FAIL, 0, 1);
    EXPECT_EQ(Start(Pcm(44100, 16, 5)), E_FAIL);

    const OutputFormatOverride same = Override(5, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&same), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 5)), S_OK);
    EXPECT_EQ(Write(1000), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{1000});
}

TEST_F(EncoderRunControlTest, OwnConversionLeavesWideInputsToTheWriterUnchanged) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride stereo = Override(2, 16, 22050);
    ASSERT_EQ(control.SetOutputFormatOverride(&stereo), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 6)), S_OK);
    const WAVEFORMATEX input = InputFormat();
    EXPECT_EQ(input.nChannels, 6);
    EXPECT_EQ(input.nSamplesPerSec, 44100u);
    EXPECT_EQ(ChannelMaskOf(Last("Writer.SetInputProps")), 0u);
    EXPECT_EQ(EncodedFormat().nChannels, 6);
    EXPECT_EQ(Write(1200), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{1200});
}

TEST_F(EncoderRunControlTest, OwnConversionWithAnOverrideEqualToTheInputConvertsNothing) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride same = Override(2, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&same), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(Write(17640), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{17640});
    EXPECT_EQ(control.ConversionBufferSize(), 0u);
}

TEST_F(EncoderRunControlTest, OwnConversionHandsTheWriterTheConvertedFormat) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride mono22k = Override(1, 16, 22050);
    ASSERT_EQ(control.SetOutputFormatOverride(&mono22k), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    for (const WAVEFORMATEX& format : {InputFormat(), EncodedFormat()}) {
        // Copied out: a field of the packed structure may not be aligned for a reference.
        EXPECT_EQ(DWORD{format.nSamplesPerSec}, 22050u);
        EXPECT_EQ(format.nChannels, 1);
        EXPECT_EQ(format.wBitsPerSample, 16);
    }
    ASSERT_EQ(Write(17640), S_OK); // 0.1 s of stereo 44100 Hz
    ASSERT_EQ(SampleLengths().size(), 1u);
    // About 0.1 s of mono 22050 Hz, less the frames the resampler keeps for the next buffer.
    EXPECT_NEAR(static_cast<double>(SampleLengths()[0]), 4410.0, 16.0);
}

TEST_F(EncoderRunControlTest, TheConversionBufferOnlyGrows) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride mono = Override(1, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&mono), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    ASSERT_EQ(Write(4000), S_OK);
    const DWORD grown = control.ConversionBufferSize();
    EXPECT_GE(grown, 2000u);
    ASSERT_EQ(Write(400), S_OK);
    EXPECT_EQ(control.ConversionBufferSize(), grown);
    control.StopEncoding();
    EXPECT_EQ(control.ConversionBufferSize(), grown) << "kept across runs";
    EXPECT_EQ(SampleLengths(), (std::vector<DWORD>{2000, 200}));
}

TEST_F(EncoderRunControlTest, ASecondStartWhileOpenChangesNothing) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride mono = Override(1, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&mono), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);

    const OutputFormatOverride stereo = Override(2, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&stereo), S_OK);
    EXPECT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(runtime.Calls("Runtime.WMCreateWriter").size(), 1u);
    ASSERT_EQ(Write(4000), S_OK);
    EXPECT_EQ(SampleLengths(), std::vector<DWORD>{2000}) << "still converting to mono";
}

TEST_F(EncoderRunControlTest, AConverterThatRefusesTheFormatsFailsTheStart) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride noChannels = Override(0, 16, 44100, 1);
    ASSERT_EQ(control.SetOutputFormatOverride(&noChannels), S_OK);
    EXPECT_EQ(Start(Pcm(44100, 16, 2)), E_FAIL);
    EXPECT_TRUE(runtime.Calls("Runtime.WMCreateWriter").empty());
}

TEST_F(EncoderRunControlTest, AnOutputThatCannotOpenFailsTheStart) {
    runtime->FailCall("Runtime.WMCreateWriter", "", E_FAIL, 0, 1);
    EXPECT_EQ(Start(Pcm(44100, 16, 2)), E_FAIL);
    EXPECT_FALSE(control.EncodingOpen());
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK) << "the next start tries afresh";
}

struct RefusalCase {
    const char* name;
    bool ownConversion;
};

class RefusedBufferTest : public EncoderRunControlTest, public ::testing::WithParamInterface<RefusalCase> {};

// Direct or converted, a buffer the writer refuses is reported to the graph and fails the call.
TEST_P(RefusedBufferTest, RaisesWriteFailedAndFails) {
    if (GetParam().ownConversion) {
        EncoderSettings shortForm = Settings(24);
        ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
        const OutputFormatOverride mono = Override(1, 16, 44100);
        ASSERT_EQ(control.SetOutputFormatOverride(&mono), S_OK);
    }
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    runtime->FailCall("Writer.WriteSample", "", E_FAIL, 0, -1);
    EXPECT_EQ(Write(4000), E_FAIL);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].code, 0x8097);
    EXPECT_EQ(events.events[0].param1, 0);
    EXPECT_EQ(events.events[0].param2, 0);
    control.StopEncoding();
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u) << "the file is still finished";
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedBufferTest,
                         ::testing::Values(RefusalCase{"Direct", false}, RefusalCase{"Converted", true}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// A writer that encodes ahead reports its last failures when the file is finished; that audio is lost too.
TEST_F(EncoderRunControlTest, AFailureWhileFinishingRaisesWriteFailedOnce) {
    const struct {
        const char* call;
        bool refusedBufferFirst;
        size_t events;
    } cases[] = {
        {"Writer.Flush", false, 1},
        {"Writer.EndWriting", false, 1},
        {"Writer.Flush", true, 1}, // the refused buffer's event stands for both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.refusedBufferFirst ? " after a refused buffer" : ""));
        runtime->Reset();
        events.events.clear();
        ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
        if (c.refusedBufferFirst) {
            runtime->FailCall("Writer.WriteSample", "", E_FAIL, 0, -1);
            EXPECT_EQ(Write(4000), E_FAIL);
        } else {
            EXPECT_EQ(Write(4000), S_OK);
        }
        runtime->FailCall(c.call, "", E_FAIL, 0, 1);
        EXPECT_EQ(control.StopEncoding(), S_OK);
        ASSERT_EQ(events.events.size(), c.events);
        EXPECT_EQ(events.events.back().code, EC_WRITE_FAILED);
        EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u) << "the file is still finished";
    }
}

TEST_F(EncoderRunControlTest, AConversionFailureFailsWithoutAnEvent) {
    EncoderSettings shortForm = Settings(24);
    ASSERT_EQ(control.SetEncoderSettings(&shortForm), S_OK);
    const OutputFormatOverride mono = Override(1, 16, 44100);
    ASSERT_EQ(control.SetOutputFormatOverride(&mono), S_OK);
    ASSERT_EQ(Start(Pcm(44100, 16, 2)), S_OK);
    EXPECT_EQ(control.WriteAudio(nullptr, 4000), E_FAIL);
    EXPECT_TRUE(events.events.empty());
    EXPECT_TRUE(runtime.Calls("Writer.WriteSample").empty());
}

} // namespace
