// SPDX-License-Identifier: LGPL-2.1-or-later
// The profile builder: codec search, the stream's media type and its configuration.
#include "encoding/ProfileBuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/ComPtr.h"
#include "encoding/RuntimeAccess.h"
#include "platform/audio.h"
#include "platform/mlang.h"

namespace {

const DWORD kProfileVersion9 = 0x00090000;
const WORD kAudioStreamNumber = 1;

// Signed 32-bit differences with the wrap-around of the machine's arithmetic.
LONG Difference(DWORD a, DWORD b) {
    return static_cast<LONG>(a - b);
}

bool RatePasses(const WAVEFORMATEX& format, DWORD rateSelector, DWORD vbr) {
    if (vbr == 1) {
        // Quality formats carry kQualityRateMarker | quality in the byte rate.
        const LONG d = Difference(format.nAvgBytesPerSec, rateSelector);
        return d > -2 && d < 2;
    }
    const LONG d = Difference(format.nAvgBytesPerSec * 8, rateSelector);
    return d > -250 && d < 250;
}

bool FormatMatches(const WAVEFORMATEX& format, const StreamRequest& want, DWORD vbr) {
    return RatePasses(format, want.rateSelector, vbr) && format.nSamplesPerSec == want.sampleRate &&
           format.nChannels == want.channels && format.wBitsPerSample == want.bitsPerSample;
}

// The format the search chose: a private copy of its format block and the bit rate the runtime gave it.
struct ChosenFormat {
    std::unique_ptr<BYTE[]> block;
    DWORD blockSize = 0;
    DWORD bitRate = 0;
    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(block.get()); }
};

// One codec format's media type, read with the runtime's size query then copy.
HRESULT ReadMediaType(IWMMediaProps* props, std::unique_ptr<BYTE[]>& buffer) {
    DWORD size = 0;
    HRESULT hr = props->GetMediaType(nullptr, &size);
    if (FAILED(hr)) {
        return hr;
    }
    // Room for the structure whatever size was reported, so its fields can always be read.
    buffer.reset(new (std::nothrow) BYTE[std::max<DWORD>(size, sizeof(WM_MEDIA_TYPE))]());
    if (!buffer) {
        return E_OUTOFMEMORY;
    }
    return props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.get()), &size);
}

// Keeps the format block if the format is the one asked for. S_OK and chosen filled: a match; S_OK and
// nothing chosen: try the next format; S_FALSE: another format tag, leave this codec; a failure ends the
// search.
HRESULT ExamineFormat(const WM_MEDIA_TYPE& type, DWORD bitRate, const StreamRequest& want, DWORD vbr,
                      ChosenFormat& chosen) {
    if (type.formattype != WMFORMAT_WaveFormatEx || type.pbFormat == nullptr ||
        type.cbFormat < sizeof(WAVEFORMATEX)) {
        return E_FAIL;
    }
    const WAVEFORMATEX& format = *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    if (format.wFormatTag != want.formatTag) {
        return S_FALSE;
    }
    if (!FormatMatches(format, want, vbr)) {
        return S_OK;
    }
    // The stream's media type claims 18 + cbSize bytes; the copy holds at least that many, zero-padded.
    const DWORD size = std::max<DWORD>(type.cbFormat, sizeof(WAVEFORMATEX) + format.cbSize);
    chosen.block.reset(new (std::nothrow) BYTE[size]());
    if (!chosen.block) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(chosen.block.get(), type.pbFormat, type.cbFormat);
    chosen.blockSize = size;
    chosen.bitRate = bitRate;
    return S_OK;
}

// Walks the formats of one codec. S_OK with chosen filled: found; S_OK without: none in this codec.
HRESULT SearchCodec(IWMCodecInfo* codecInfo, DWORD codec, const StreamRequest& want, DWORD vbr,
                    ChosenFormat& chosen) {
    DWORD formatCount = 0;
    HRESULT hr = codecInfo->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &formatCount);
    if (FAILED(hr)) {
        return hr;
    }
    for (DWORD index = 0; index < formatCount; ++index) {
        ComPtr<IWMMediaProps> props;
        DWORD bitRate = 0;
        {
            ComPtr<IWMStreamConfig> config;
            hr = codecInfo->GetCodecFormat(WMMEDIATYPE_Audio, codec, index, config.Receive());
            if (FAILED(hr)) {
                return hr;
            }
            hr = config.As(IID_IWMMediaProps, props);
            if (FAILED(hr)) {
                return hr;
            }
            config->GetBitrate(&bitRate);
        }
        std::unique_ptr<BYTE[]> buffer;
        hr = ReadMediaType(props.Get(), buffer);
        if (FAILED(hr)) {
            return hr;
        }
        hr = ExamineFormat(*reinterpret_cast<const WM_MEDIA_TYPE*>(buffer.get()), bitRate, want, vbr, chosen);
        if (FAILED(hr)) {
            return hr;
        }
        if (hr == S_FALSE || chosen.block) {
            return S_OK;
        }
    }
    return S_OK;
}

// The stream's media type: the chosen codec format, described as a fixed-size audio type.
WM_MEDIA_TYPE StreamMediaType(const ChosenFormat& chosen) {
    const WAVEFORMATEX& format = chosen.Format();
    WM_MEDIA_TYPE type = {};
    type.majortype = WMMEDIATYPE_Audio;
    // Audio subtypes are the base GUID with the format tag in their first field.
    type.subtype = GUID{format.wFormatTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = format.nBlockAlign;
    type.formattype = WMFORMAT_WaveFormatEx;
    type.pUnk = nullptr;
    type.cbFormat = sizeof(WAVEFORMATEX) + format.cbSize;
    type.pbFormat = chosen.block.get();
    return type;
}

} // namespace

HRESULT ProfileBuilder::BuildProfile(IWMProfile** profile, const StreamRequest* request, LCID language) {
    if (profile == nullptr || request == nullptr) {
        return E_INVALIDARG;
    }
    *profile = nullptr;
    ComPtr<IWMProfileManager> manager;
    HRESULT hr = CreateProfileManager(manager.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IWMProfile> built;
    hr = manager->CreateEmptyProfile(static_cast<WMT_VERSION>(kProfileVersion9), built.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    hr = built->SetName(WIDE("Custom Profile"));
    if (FAILED(hr)) {
        return hr;
    }
    hr = AddAudioStream(*request, language, built.Get(), manager.Get());
    if (FAILED(hr)) {
        return hr;
    }
    *profile = built.Detach();
    return hr;
}

HRESULT ProfileBuilder::AddAudioStream(const StreamRequest& want, LCID language, IWMProfile* profile,
                                       IWMProfileManager* manager) {
    const DWORD vbr = want.vbr;
    ComPtr<IWMCodecInfo> codecInfo;
    HRESULT hr = manager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(codecInfo.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    DWORD codecCount = 0;
    hr = codecInfo->GetCodecInfoCount(WMMEDIATYPE_Audio, &codecCount);
    if (FAILED(hr)) {
        return hr;
    }
    ChosenFormat chosen;
    for (DWORD codec = 0; codec < codecCount && !chosen.block; ++codec) {
        SetCodecVbrSettings(codecInfo.Get(), WMMEDIATYPE_Audio, codec, vbr, want.passes);
        hr = SearchCodec(codecInfo.Get(), codec, want, vbr, chosen);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (!chosen.block) {
        return NS_E_AUDIO_CODEC_NOT_INSTALLED;
    }
    WM_MEDIA_TYPE mediaType = StreamMediaType(chosen);

    ComPtr<IWMStreamConfig> stream;
    hr = profile->CreateNewStream(WMMEDIATYPE_Audio, stream.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    SetStreamLanguage(stream.Get(), language);
    hr = ConfigureStream(stream.Get(), kAudioStreamNumber, WIDE("Audio Stream"), WIDE("Audio"),
                         chosen.bitRate, vbr, &mediaType);
    if (FAILED(hr)) {
        return hr;
    }
    hr = stream->SetBufferWindow(want.bufferWindow);
    if (FAILED(hr)) {
        return hr;
    }
    return profile->AddStream(stream.Get());
}

HRESULT ProfileBuilder::SetCodecVbrSettings(IWMCodecInfo* codecInfo, REFGUID mediaType, DWORD codecIndex,
                                            DWORD vbr, DWORD passes) {
    ComPtr<IWMCodecInfo3> settings;
    HRESULT hr = codecInfo->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(settings.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    const BOOL enabled = static_cast<BOOL>(vbr);
    hr = settings->SetCodecEnumerationSetting(mediaType, codecIndex, g_wszVBREnabled, WMT_TYPE_BOOL,
                                              reinterpret_cast<const BYTE*>(&enabled), sizeof(enabled));
    if (FAILED(hr) || vbr == 0) {
        return hr;
    }
    return settings->SetCodecEnumerationSetting(mediaType, codecIndex, g_wszNumPasses, WMT_TYPE_DWORD,
                                                reinterpret_cast<const BYTE*>(&passes), sizeof(passes));
}

HRESULT ProfileBuilder::ConfigureStream(IWMStreamConfig* config, WORD streamNumber, LPCWSTR streamName,
                                        LPCWSTR connectionName, DWORD bitRate, DWORD vbr,
                                        WM_MEDIA_TYPE* mediaType) {
    HRESULT hr = config->SetStreamNumber(streamNumber);
    if (FAILED(hr)) {
        return hr;
    }
    hr = config->SetStreamName(const_cast<LPWSTR>(streamName));
    if (FAILED(hr)) {
        return hr;
    }
    hr = config->SetConnectionName(const_cast<LPWSTR>(connectionName));
    if (FAILED(hr)) {
        return hr;
    }
    config->SetBitrate(bitRate);

    ComPtr<IWMMediaProps> props;
    hr = config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    hr = props->SetMediaType(mediaType);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IWMPropertyVault> vault;
    hr = config->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(vault.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    BOOL enabled = static_cast<BOOL>(vbr);
    vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&enabled), sizeof(enabled));
    return S_OK;
}

HRESULT ProfileBuilder::SetStreamLanguage(IWMStreamConfig* config, LCID language) {
    ComPtr<IMultiLanguage> multiLanguage;
    HRESULT hr = CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_ALL, IID_IMultiLanguage,
                                  reinterpret_cast<void**>(multiLanguage.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    BSTR tag = nullptr;
    hr = multiLanguage->GetRfc1766FromLcid(language, &tag);
    if (FAILED(hr)) {
        return hr;
    }
    const std::unique_ptr<OLECHAR, void(WINAPI*)(BSTR)> ownedTag(tag, SysFreeString);
    ComPtr<IWMStreamConfig3> languageConfig;
    hr = config->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(languageConfig.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    return languageConfig->SetLanguage(tag);
}
