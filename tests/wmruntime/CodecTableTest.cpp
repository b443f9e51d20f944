// SPDX-License-Identifier: LGPL-2.1-or-later
// The codec enumeration through the profile manager: one audio codec, constant and quality-based formats
// in a stable order, with the media type handed out by size query and copy. That the encoder writes each
// as listed is the encoders' own tests' (and for libavcodec's, LibavcodecReferenceTest's).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "tests/wmruntime/CodecListing.h"

namespace {

TEST(CodecTable, OneAudioCodecAndNoVideoCodec) {
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ASSERT_TRUE(manager);
    ComPtr<IWMCodecInfo> info;
    ASSERT_EQ(manager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(info.Receive())), S_OK);
    DWORD count = 7;
    EXPECT_EQ(info->GetCodecInfoCount(WMMEDIATYPE_Audio, &count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(info->GetCodecInfoCount(WMMEDIATYPE_Video, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(info->GetCodecFormatCount(WMMEDIATYPE_Audio, 1, &count), E_INVALIDARG);
}

TEST(CodecTable, EveryFormatIsAWmaVersion2Format) {
    for (BOOL variable : {FALSE, TRUE}) {
        const std::vector<ListedFormat> formats = ListFormats(variable);
        ASSERT_FALSE(formats.empty());
        for (const ListedFormat& format : formats) {
            const WAVEFORMATEX& wave = format.wave;
            SCOPED_TRACE(testing::Message()
                         << wave.nSamplesPerSec << " Hz, " << wave.nChannels << " channels, "
                         << format.bitrate << " b/s, avg " << std::hex << wave.nAvgBytesPerSec);
            EXPECT_EQ(wave.wFormatTag, 0x0161);
            EXPECT_EQ(wave.wBitsPerSample, 16);
            EXPECT_TRUE(wave.nChannels == 1 || wave.nChannels == 2);
            EXPECT_LE(wave.nSamplesPerSec, 48000u);
            EXPECT_GE(format.bitrate, 24000u);
            EXPECT_EQ(wave.cbSize, format.codecData.size());
            if (variable) {
                EXPECT_EQ(wave.nAvgBytesPerSec & 0xFFFFFF00u, 0x7FFFFF00u);
            } else {
                EXPECT_EQ(wave.nAvgBytesPerSec * 8, format.bitrate);
            }
            EXPECT_GT(wave.nBlockAlign, 0);
        }
    }
}

TEST(CodecTable, OffersTheCommonRatesOnlyOnceAndInAStableOrder) {
    const std::vector<ListedFormat> constant = ListFormats(FALSE);
    std::set<std::tuple<DWORD, WORD, DWORD>> seen;
    for (const ListedFormat& format : constant) {
        EXPECT_TRUE(seen.insert({format.wave.nSamplesPerSec, format.wave.nChannels, format.bitrate}).second);
    }
    for (auto offered : {std::make_tuple(44100u, WORD(2), 64000u), std::make_tuple(44100u, WORD(2), 128000u),
                         std::make_tuple(44100u, WORD(2), 192000u), std::make_tuple(48000u, WORD(1), 24000u),
                         std::make_tuple(8000u, WORD(1), 24000u), std::make_tuple(22050u, WORD(2), 32000u)}) {
        EXPECT_EQ(seen.count(offered), 1u)
            << std::get<0>(offered) << " " << std::get<1>(offered) << " " << std::get<2>(offered);
    }
    const std::vector<ListedFormat> again = ListFormats(FALSE);
    ASSERT_EQ(again.size(), constant.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(std::memcmp(&again[i].wave, &constant[i].wave, sizeof(WAVEFORMATEX)), 0) << i;
    }
    // Quality formats of one rate and channel count come with distinct qualities.
    std::set<std::tuple<DWORD, WORD, DWORD>> qualities;
    for (const ListedFormat& format : ListFormats(TRUE)) {
        EXPECT_TRUE(qualities
                        .insert({format.wave.nSamplesPerSec, format.wave.nChannels,
                                 format.wave.nAvgBytesPerSec & 0xFF})
                        .second);
    }
    EXPECT_EQ(qualities.count({44100u, WORD(2), 75u}), 1u);
}

TEST(CodecTable, EnumerationSettings) {
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ComPtr<IWMCodecInfo3> info = CodecInfo(manager.Get());
    const DWORD two = 2, three = 3;
    struct Setting {
        const WCHAR* name;
        WMT_ATTR_DATATYPE type;
        const DWORD* value;
        HRESULT expected;
    } settings[] = {
        {g_wszNumPasses, WMT_TYPE_DWORD, &two, S_OK},
        {g_wszNumPasses, WMT_TYPE_DWORD, &three, NS_E_INVALID_NUM_PASSES},
        {g_wszNumPasses, WMT_TYPE_BOOL, &two, E_INVALIDARG},
        {g_wszVBREnabled, WMT_TYPE_DWORD, &two, E_INVALIDARG},
        {u"_NOSUCHSETTING", WMT_TYPE_DWORD, &two, NS_E_UNSUPPORTED_PROPERTY},
    };
    for (const Setting& setting : settings) {
        EXPECT_EQ(info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, setting.name, setting.type,
                                                   reinterpret_cast<const BYTE*>(setting.value), 4),
                  setting.expected);
    }
    WMT_ATTR_DATATYPE type;
    DWORD value = 0, size = sizeof(value);
    EXPECT_EQ(info->GetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, g_wszNumPasses, &type,
                                               reinterpret_cast<BYTE*>(&value), &size),
              S_OK);
    EXPECT_EQ(value, 2u);
    // The encoder works in one pass: two passes list no format at all, one pass lists them again.
    DWORD count = 1;
    EXPECT_EQ(info->GetCodecFormatCount(WMMEDIATYPE_Audio, 0, &count), S_OK);
    EXPECT_EQ(count, 0u);
    const DWORD one = 1;
    EXPECT_EQ(info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, g_wszNumPasses, WMT_TYPE_DWORD,
                                               reinterpret_cast<const BYTE*>(&one), 4),
              S_OK);
    EXPECT_EQ(info->GetCodecFormatCount(WMMEDIATYPE_Audio, 0, &count), S_OK);
    EXPECT_GT(count, 0u);
    EXPECT_EQ(info->SetCodecEnumerationSetting(WMMEDIATYPE_Video, 0, g_wszVBREnabled, WMT_TYPE_BOOL,
                                               reinterpret_cast<const BYTE*>(&two), 4),
              E_INVALIDARG);
}

TEST(CodecTable, MediaTypeBySizeQueryThenCopy) {
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ComPtr<IWMStreamConfig> config = FindFormat(manager.Get(), {false, 128000, 44100, 2, 1});
    ASSERT_TRUE(config);
    ComPtr<IWMMediaProps> props;
    ASSERT_EQ(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.Receive())), S_OK);
    DWORD size = 0;
    ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + sizeof(WAVEFORMATEX) + 10);
    std::vector<WM_MEDIA_TYPE> area(size / sizeof(WM_MEDIA_TYPE) + 1);
    DWORD tooSmall = size - 1;
    EXPECT_EQ(props->GetMediaType(area.data(), &tooSmall), ASF_E_BUFFERTOOSMALL);
    EXPECT_EQ(tooSmall, size);
    ASSERT_EQ(props->GetMediaType(area.data(), &size), S_OK);
    const WM_MEDIA_TYPE& type = area[0];
    EXPECT_EQ(type.majortype, WMMEDIATYPE_Audio);
    EXPECT_EQ(type.subtype.Data1, 0x0161u);
    EXPECT_EQ(type.formattype, WMFORMAT_WaveFormatEx);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(type.pbFormat, reinterpret_cast<const BYTE*>(&type + 1))
        << "the format block lies behind the type";
    EXPECT_EQ(type.cbFormat, sizeof(WAVEFORMATEX) + 10);
    WAVEFORMATEX wave;
    std::memcpy(&wave, type.pbFormat, sizeof(wave));
    EXPECT_EQ(type.lSampleSize, wave.nBlockAlign);
    EXPECT_EQ(wave.nAvgBytesPerSec, 16000u);
}

} // namespace
