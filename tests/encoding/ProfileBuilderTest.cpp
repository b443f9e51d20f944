// SPDX-License-Identifier: LGPL-2.1-or-later
// The profile builder against the recording runtime: the codec search and its match rules, the stream it
// adds, and the handling of each runtime failure.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ComPtr.h"
#include "encoding/ProfileBuilder.h"
#include "platform/audio.h"
#include "platform/mlang.h"
#include "tests/support/recording/RecordingRuntime.h"

namespace {

const DWORD kQuality50 = 0x7FFFFF50;
const StreamRequest kStereo128k = {128000, 0x0161, 44100, 2, 16, 5000, 0, 1};
const StreamRequest kStereoQuality50 = {kQuality50, 0x0161, 44100, 2, 16, 5000, 1, 1};

class ProfileBuilderTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(runtime->LiveObjects(), 0) << "a runtime object was not released"; }

    // The request with its VBR flag and passes as given.
    HRESULT Build(StreamRequest request, DWORD vbr = 0, DWORD passes = 1) {
        request.vbr = vbr;
        request.passes = passes;
        ComPtr<IWMProfile> profile;
        const HRESULT hr = ProfileBuilder::BuildProfile(profile.Receive(), &request, 0x0409);
        EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(profile)) << "a profile goes with success only";
        return hr;
    }

    // The format block of the stream added to the profile, read back as a WAVEFORMATEX.
    WAVEFORMATEX ChosenFormat() const {
        WAVEFORMATEX format = {};
        const std::vector<std::string> added = runtime.Calls("Profile.AddStream");
        if (added.size() != 1) {
            ADD_FAILURE() << added.size() << " streams added";
            return format;
        }
        const std::vector<BYTE> block = RecordingRuntime::Bytes(added[0], "format");
        if (block.size() >= sizeof(format)) {
            std::memcpy(&format, block.data(), sizeof(format));
        }
        return format;
    }

    RecordingRuntime runtime;
};

struct RateCase {
    DWORD avgBytesPerSec;
    bool taken;
};

class ConstantRateTest : public ProfileBuilderTest, public ::testing::WithParamInterface<RateCase> {};

// D = nAvgBytesPerSec x 8 - 128000 must lie strictly between -250 and 250.
TEST_P(ConstantRateTest, TakesFormatsWithinTheRateTolerance) {
    runtime.UseCodec({AudioFormat(44100, 2, 16, GetParam().avgBytesPerSec, 128000)});
    const HRESULT hr = Build(kStereo128k);
    if (GetParam().taken) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(ChosenFormat().nAvgBytesPerSec, GetParam().avgBytesPerSec);
    } else {
        EXPECT_EQ(hr, NS_E_AUDIO_CODEC_NOT_INSTALLED);
        EXPECT_TRUE(runtime.Calls("Profile.CreateNewStream").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Tolerance, ConstantRateTest,
                         ::testing::Values(RateCase{16000, true}, RateCase{16031, true}, // D = 248
                                           RateCase{15969, true},                        // D = -248
                                           RateCase{16032, false},                       // D = 256
                                           RateCase{15968, false}));                     // D = -256

class QualityRateTest : public ProfileBuilderTest, public ::testing::WithParamInterface<RateCase> {};

// Quality formats carry 0x7FFFFF00 | quality; D = nAvgBytesPerSec - rateSelector must lie within -2 < D < 2.
TEST_P(QualityRateTest, TakesQualitiesOneStepAway) {
    runtime.UseCodec({}, {AudioFormat(44100, 2, 16, GetParam().avgBytesPerSec, 128000)});
    const HRESULT hr = Build(kStereoQuality50, 1);
    EXPECT_EQ(hr, GetParam().taken ? S_OK : NS_E_AUDIO_CODEC_NOT_INSTALLED);
}

INSTANTIATE_TEST_SUITE_P(Tolerance, QualityRateTest,
                         ::testing::Values(RateCase{0x7FFFFF4F, true}, RateCase{0x7FFFFF50, true},
                                           RateCase{0x7FFFFF51, true}, RateCase{0x7FFFFF4E, false},
                                           RateCase{0x7FFFFF52, false}));

TEST_F(ProfileBuilderTest, SampleRateChannelsAndWidthMustEqualTheRequest) {
    runtime.UseCodec({AudioFormat(48000, 2, 16, 16000, 128000), AudioFormat(44100, 1, 16, 16000, 128000),
                      AudioFormat(44100, 2, 16, 16000, 128000)});
    StreamRequest wide = kStereo128k;
    wide.bitsPerSample = 24;
    EXPECT_EQ(Build(wide), NS_E_AUDIO_CODEC_NOT_INSTALLED);
    EXPECT_EQ(Build(kStereo128k), S_OK);
    const WAVEFORMATEX chosen = ChosenFormat();
    EXPECT_EQ(chosen.nSamplesPerSec, 44100u);
    EXPECT_EQ(chosen.nChannels, 2);
}

TEST_F(ProfileBuilderTest, TheFirstCodecWithAMatchWins) {
    runtime->ClearCodecs();
    for (DWORD bitRate : {128001u, 128002u}) {
        const RecordingFormat format = AudioFormat(44100, 2, 16, 16000, bitRate);
        runtime->AddFormat(runtime->AddCodec(), FALSE, &format);
    }
    EXPECT_EQ(Build(kStereo128k), S_OK);
    EXPECT_EQ(RecordingRuntime::Number(runtime.Calls("Profile.AddStream").at(0), "bitrate"), 128001u);
    EXPECT_TRUE(runtime.Calls("CodecInfo.GetCodecFormatCount").size() == 1)
        << "the second codec was searched";
}

TEST_F(ProfileBuilderTest, ACodecWhoseFormatHasAnotherTagIsLeftAtOnce) {
    runtime->ClearCodecs();
    const DWORD first = runtime->AddCodec();
    const RecordingFormat professional = AudioFormat(44100, 2, 16, 16000, 128000, 0x0162);
    const RecordingFormat matchingButLater = AudioFormat(44100, 2, 16, 16000, 128001);
    runtime->AddFormat(first, FALSE, &professional);
    runtime->AddFormat(first, FALSE, &matchingButLater);
    const RecordingFormat match = AudioFormat(44100, 2, 16, 16000, 128002);
    runtime->AddFormat(runtime->AddCodec(), FALSE, &match);

    EXPECT_EQ(Build(kStereo128k), S_OK);
    EXPECT_EQ(RecordingRuntime::Number(runtime.Calls("Profile.AddStream").at(0), "bitrate"), 128002u);
    for (const std::string& call : runtime.Calls("CodecInfo.GetCodecFormat")) {
        EXPECT_EQ(call.find("codec=0 format=1"), std::string::npos) << call;
    }
}

TEST_F(ProfileBuilderTest, AFormatThatIsNotAWaveFormatEndsTheSearch) {
    RecordingFormat video = AudioFormat(44100, 2, 16, 16000, 128000);
    video.formatType = GUID{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
    const RecordingFormat match = AudioFormat(44100, 2, 16, 16000, 128000);
    runtime.UseCodec({video, match});
    EXPECT_EQ(Build(kStereo128k), E_FAIL);
    runtime.UseCodec({match, video});
    EXPECT_EQ(Build(kStereo128k), S_OK) << "a format after the match is never looked at";
}

TEST_F(ProfileBuilderTest, TheProfileHoldsOneConfiguredAudioStream) {
    const RecordingFormat format = AudioFormat(44100, 2, 16, 16000, 127500);
    runtime.UseCodec({format});
    ASSERT_EQ(Build(kStereo128k), S_OK);

    EXPECT_EQ(runtime.Calls("Runtime.WMCreateProfileManager").size(), 1u);
    EXPECT_EQ(runtime.Calls("ProfileManager.CreateEmptyProfile").at(0),
              "ProfileManager.CreateEmptyProfile version=589824");
    EXPECT_EQ(runtime.Calls("Profile.SetName").at(0), "Profile.SetName name=\"Custom Profile\"");
    const std::vector<std::string> added = runtime.Calls("Profile.AddStream");
    ASSERT_EQ(added.size(), 1u);
    const std::string& stream = added[0];
    EXPECT_EQ(RecordingRuntime::Field(stream, "number"), "1");
    EXPECT_EQ(RecordingRuntime::Field(stream, "name"), "Audio Stream");
    EXPECT_EQ(RecordingRuntime::Field(stream, "connection"), "Audio");
    EXPECT_EQ(RecordingRuntime::Field(stream, "bitrate"), "127500") << "the format's own bit rate";
    EXPECT_EQ(RecordingRuntime::Field(stream, "window"), "5000");
    EXPECT_NE(stream.find("property:_VBRENABLED=(type=3 size=4 value=0)"), std::string::npos) << stream;
    EXPECT_EQ(RecordingRuntime::Field(stream, "major"), "{73647561-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(RecordingRuntime::Field(stream, "sub"), "{00000161-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(RecordingRuntime::Field(stream, "fixed"), "1");
    EXPECT_EQ(RecordingRuntime::Field(stream, "temporal"), "0");
    EXPECT_EQ(RecordingRuntime::Field(stream, "sampleSize"), "2048");
    EXPECT_EQ(RecordingRuntime::Field(stream, "unk"), "0");
    EXPECT_EQ(RecordingRuntime::Field(stream, "formattype"), "{05589F81-C356-11CE-BF01-00AA0055595A}");
    EXPECT_EQ(RecordingRuntime::Field(stream, "cbFormat"), "28") << "18 + the codec's 10 bytes";
    const std::vector<BYTE> block = RecordingRuntime::Bytes(stream, "format");
    ASSERT_EQ(block.size(), 28u);
    EXPECT_EQ(block[18], 0xC0);
    EXPECT_EQ(block[27], 0xC9);
}

TEST_F(ProfileBuilderTest, TheStreamCarriesTheLanguageTagOfTheLocale) {
    ComPtr<IMultiLanguage> multiLanguage;
    ASSERT_EQ(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_ALL, IID_IMultiLanguage,
                               reinterpret_cast<void**>(multiLanguage.Receive())),
              S_OK);
    BSTR tag = nullptr;
    ASSERT_EQ(multiLanguage->GetRfc1766FromLcid(0x0409, &tag), S_OK);
    WCHAR* const wide = tag;
    char expected[32] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, expected, sizeof(expected), nullptr, nullptr);
    SysFreeString(tag);

    ASSERT_EQ(Build(kStereo128k), S_OK);
    EXPECT_EQ(RecordingRuntime::Field(runtime.Calls("Profile.AddStream").at(0), "language"), expected);
}

TEST_F(ProfileBuilderTest, VariableBitRateSetsThePassesOnEveryCodecThatTookIt) {
    runtime->ClearCodecs();
    const RecordingFormat offQuality = AudioFormat(44100, 2, 16, 0x7FFFFF40, 128000);
    const RecordingFormat match = AudioFormat(44100, 2, 16, kQuality50, 128000);
    for (int codec = 0; codec < 3; ++codec) {
        const DWORD index = runtime->AddCodec();
        runtime->AddFormat(index, FALSE, &offQuality);
        runtime->AddFormat(index, TRUE, codec == 2 ? &match : &offQuality);
    }
    runtime->FailCall("CodecInfo.SetCodecEnumerationSetting", "codec=0 name=_VBRENABLED", E_FAIL, 0, -1);
    runtime->FailCall("CodecInfo.SetCodecEnumerationSetting", "codec=1 name=_PASSESUSED", E_FAIL, 0, -1);

    EXPECT_EQ(Build(kStereoQuality50, 1, 2), S_OK);
    std::vector<std::string> passes;
    for (const std::string& call : runtime.Calls("CodecInfo.SetCodecEnumerationSetting")) {
        if (RecordingRuntime::Field(call, "name") == "_PASSESUSED") {
            EXPECT_EQ(RecordingRuntime::Field(call, "valueType"), "0");
            EXPECT_EQ(RecordingRuntime::Field(call, "value"), "2");
            passes.push_back(RecordingRuntime::Field(call, "codec"));
        }
    }
    EXPECT_EQ(passes, (std::vector<std::string>{"1", "2"}));
    // The codecs that refused a setting were still searched, each with the formats it then enumerated.
    EXPECT_EQ(runtime.Calls("CodecInfo.GetCodecFormatCount").size(), 3u);
    EXPECT_NE(runtime.Calls("Profile.AddStream").at(0).find("property:_VBRENABLED=(type=3 size=4 value=1)"),
              std::string::npos);
}

TEST_F(ProfileBuilderTest, ConstantBitRateSetsNoPasses) {
    EXPECT_EQ(Build(kStereo128k, 0, 2), S_OK);
    for (const std::string& call : runtime.Calls("CodecInfo.SetCodecEnumerationSetting")) {
        EXPECT_EQ(RecordingRuntime::Field(call, "name"), "_VBRENABLED") << call;
        EXPECT_EQ(RecordingRuntime::Field(call, "value"), "0") << call;
    }
}

TEST_F(ProfileBuilderTest, RefusesNullArguments) {
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(ProfileBuilder::BuildProfile(nullptr, &kStereo128k, 0x0409), E_INVALIDARG);
    EXPECT_EQ(ProfileBuilder::BuildProfile(profile.Receive(), nullptr, 0x0409), E_INVALIDARG);
    EXPECT_TRUE(runtime.Log().empty());
}

TEST_F(ProfileBuilderTest, EachBuildMakesItsOwnProfileManager) {
    EXPECT_EQ(Build(kStereo128k), S_OK);
    EXPECT_EQ(Build(kStereo128k), S_OK);
    EXPECT_EQ(runtime.Calls("Runtime.WMCreateProfileManager").size(), 2u);
}

struct FailureCase {
    const char* call;
    const char* match;
    bool fatal; // false: the builder goes on and succeeds
};

class ProfileBuilderFailureTest : public ProfileBuilderTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProfileBuilderFailureTest, AFailedCallIsReturnedOrOutlived) {
    const HRESULT failure = static_cast<HRESULT>(0x8004ABCD);
    runtime->FailCall(GetParam().call, GetParam().match, failure, 0, 1);
    EXPECT_EQ(Build(kStereo128k), GetParam().fatal ? failure : S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ProfileBuilderFailureTest,
    ::testing::Values(
        FailureCase{"Runtime.WMCreateProfileManager", "", true},
        FailureCase{"ProfileManager.CreateEmptyProfile", "", true}, FailureCase{"Profile.SetName", "", true},
        FailureCase{"ProfileManager.QueryInterface", "iid=IWMCodecInfo", true},
        FailureCase{"CodecInfo.GetCodecInfoCount", "", true},
        FailureCase{"CodecInfo.GetCodecFormatCount", "", true},
        FailureCase{"CodecInfo.GetCodecFormat", "", true},
        FailureCase{"StreamConfig.QueryInterface", "iid=IWMMediaProps", true},
        FailureCase{"StreamConfig.GetMediaType", "query", true},
        FailureCase{"StreamConfig.GetMediaType", "copy", true},
        FailureCase{"Profile.CreateNewStream", "", true},
        FailureCase{"StreamConfig.SetStreamNumber", "", true},
        FailureCase{"StreamConfig.SetStreamName", "", true},
        FailureCase{"StreamConfig.SetConnectionName", "", true},
        FailureCase{"StreamConfig.SetMediaType", "", true},
        FailureCase{"StreamConfig.QueryInterface", "iid=IWMPropertyVault", true},
        FailureCase{"StreamConfig.SetBufferWindow", "", true}, FailureCase{"Profile.AddStream", "", true},
        // Best effort: codec settings, the reported bit rate, the language and the VBR property.
        FailureCase{"ProfileManager.QueryInterface", "iid=IWMCodecInfo3", false},
        FailureCase{"CodecInfo.SetCodecEnumerationSetting", "", false},
        FailureCase{"StreamConfig.GetBitrate", "", false}, FailureCase{"StreamConfig.SetBitrate", "", false},
        FailureCase{"StreamConfig.QueryInterface", "iid=IWMStreamConfig3", false},
        FailureCase{"StreamConfig.SetLanguage", "", false},
        FailureCase{"StreamConfig.SetProperty", "", false}));

} // namespace
