// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime's codec formats, enumerated once per mode (the enumeration setting switches a codec between
// its constant and its variable bit rate formats).
#include "tools/scrivane-encode/job/FormatCatalog.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <tuple>

#include "platform/ComPtr.h"
#include "encoding/RuntimeAccess.h"
#include "encoding/StreamRequest.h"
#include "platform/audio.h"

namespace scrivane_encode {

namespace {

// Reads one enumerated stream configuration into `offered`. S_OK with `*isAudio` false means the
// entry is passed over, not that the listing failed. The fields may already be filled in that
// case, so ListCodecFormats appends only when the flag is true.
HRESULT ReadFormat(IWMStreamConfig* config, bool vbr, OfferedFormat* offered, bool* isAudio) {
    *isAudio = false;
    ComPtr<IWMMediaProps> props;
    HRESULT hr = config->QueryInterface(IID_IWMMediaProps, props.ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    DWORD size = 0;
    // With no buffer given, this call only reports the size needed; the second call fills the
    // buffer.
    hr = props->GetMediaType(nullptr, &size);
    if (FAILED(hr)) {
        return hr;
    }
    // The size is raised to at least the structure, so its fields can be read whatever was
    // reported, and the trailing parentheses zero the block. The format block that `pbFormat`
    // points to lies in this same allocation, so the values are copied out before the function
    // returns.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[std::max<DWORD>(size, sizeof(WM_MEDIA_TYPE))]());
    if (!buffer) {
        return E_OUTOFMEMORY;
    }
    WM_MEDIA_TYPE* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.get());
    hr = props->GetMediaType(type, &size);
    if (FAILED(hr)) {
        return hr;
    }
    // The size test must come before the cast below: a block shorter than WAVEFORMATEX would be
    // read past its end.
    if (type->formattype != WMFORMAT_WaveFormatEx || !type->pbFormat ||
        type->cbFormat < sizeof(WAVEFORMATEX)) {
        return S_OK;
    }
    const WAVEFORMATEX& format = *reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    offered->formatTag = format.wFormatTag;
    offered->sampleRate = format.nSamplesPerSec;
    offered->channels = format.nChannels;
    offered->bitsPerSample = format.wBitsPerSample;
    offered->vbr = vbr;
    // Bytes per second become bits per second: 16000 gives 128000. For a variable bit rate format
    // the same field holds no rate, so `bitRate` stays 0 and the low byte is the quality: a low
    // byte of 0x5A gives 90.
    offered->bitRate = vbr ? 0 : format.nAvgBytesPerSec * 8;
    offered->quality = vbr ? format.nAvgBytesPerSec & 0xFF : 0;
    // Variable bit rate formats carry the quality marker plus their quality where a constant one has its
    // byte rate.
    *isAudio = !vbr || (format.nAvgBytesPerSec & kQualityRateMask) == kQualityRateMarker;
    return S_OK;
}

// Appends to `formats` without clearing it, so that calls for several codecs and modes build one
// list. Entries added before a failure stay in it.
HRESULT ListCodecFormats(IWMCodecInfo3* info, DWORD codec, bool vbr, std::vector<OfferedFormat>* formats) {
    const BOOL enabled = vbr ? TRUE : FALSE;
    // The setting decides which formats the count and the indexes below refer to, so it has to
    // come first. It stays on `info` between calls, which is why FALSE is set explicitly too. The
    // value is passed as a four-byte BOOL, not a C++ `bool`.
    HRESULT hr = info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, codec, g_wszVBREnabled, WMT_TYPE_BOOL,
                                                  reinterpret_cast<const BYTE*>(&enabled), sizeof(enabled));
    if (FAILED(hr)) {
        return vbr ? S_OK : hr; // a codec without variable bit rate has no such formats to list
    }
    DWORD count = 0;
    hr = info->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &count);
    if (FAILED(hr)) {
        return hr;
    }
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IWMStreamConfig> config;
        hr = info->GetCodecFormat(WMMEDIATYPE_Audio, codec, index, config.Receive());
        if (FAILED(hr)) {
            return hr;
        }
        OfferedFormat offered{};
        bool isAudio = false;
        hr = ReadFormat(config.Get(), vbr, &offered, &isAudio);
        if (FAILED(hr)) {
            return hr;
        }
        if (isAudio) {
            formats->push_back(offered);
        }
    }
    return S_OK;
}

// A fresh profile manager's codec enumeration (its settings are its own) and its number of audio codecs.
HRESULT OpenCodecInfo(ComPtr<IWMCodecInfo3>* info, DWORD* codecs) {
    // The manager is released on return; the interface queried from it holds its own reference.
    ComPtr<IWMProfileManager> manager;
    HRESULT hr = CreateProfileManager(manager.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    hr = manager->QueryInterface(IID_IWMCodecInfo3, info->ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return (*info)->GetCodecInfoCount(WMMEDIATYPE_Audio, codecs);
}

} // namespace

std::string ChannelsName(WORD channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

// On failure the list may hold the formats read so far, so it is to be used only when the result
// is a success.
HRESULT ListOfferedFormats(std::vector<OfferedFormat>* formats) {
    formats->clear();
    ComPtr<IWMCodecInfo3> info;
    DWORD codecs = 0;
    HRESULT hr = OpenCodecInfo(&info, &codecs);
    if (FAILED(hr)) {
        return hr;
    }
    for (DWORD codec = 0; codec < codecs; ++codec) {
        // Constant formats of a codec come before its variable ones, and this enumeration order is
        // what settles ties in NearestFormats.
        for (bool vbr : {false, true}) {
            hr = ListCodecFormats(info.Get(), codec, vbr, formats);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

// Sums the two-pass formats of the audio codecs in one mode. Only a failure to open the
// enumeration is returned; a codec that fails adds nothing, so S_OK with a count of 0 is a normal
// answer. The enumeration is opened afresh, so the pass setting does not reach ListOfferedFormats.
HRESULT CountTwoPassFormats(bool vbr, DWORD* count) {
    *count = 0;
    ComPtr<IWMCodecInfo3> info;
    DWORD codecs = 0;
    HRESULT hr = OpenCodecInfo(&info, &codecs);
    if (FAILED(hr)) {
        return hr;
    }
    const BOOL enabled = vbr ? TRUE : FALSE;
    const DWORD passes = 2;
    for (DWORD codec = 0; codec < codecs; ++codec) {
        DWORD formats = 0;
        // A codec that takes neither setting offers no two-pass formats.
        if (SUCCEEDED(info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, codec, g_wszVBREnabled,
                                                       WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&enabled),
                                                       sizeof(enabled))) &&
            SUCCEEDED(info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, codec, g_wszNumPasses,
                                                       WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&passes),
                                                       sizeof(passes))) &&
            SUCCEEDED(info->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &formats))) {
            *count += formats;
        }
    }
    return S_OK;
}

// An unset filter field matches any value, so an empty filter returns the whole list. The order is
// kept.
std::vector<OfferedFormat> MatchingFormats(const std::vector<OfferedFormat>& formats,
                                           const FormatFilter& filter) {
    std::vector<OfferedFormat> matching;
    for (const OfferedFormat& format : formats) {
        if ((!filter.formatTag || format.formatTag == *filter.formatTag) &&
            (!filter.sampleRate || format.sampleRate == *filter.sampleRate) &&
            (!filter.channels || format.channels == *filter.channels)) {
            matching.push_back(format);
        }
    }
    return matching;
}

// A rate of 44100 and 2 channels without a codec give "44100 Hz, stereo"; an empty filter gives an
// empty string.
std::string DescribeFilter(const FormatFilter& filter) {
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (filter.formatTag) {
        add(CodecName(*filter.formatTag));
    }
    if (filter.sampleRate) {
        add(std::to_string(*filter.sampleRate) + " Hz");
    }
    if (filter.channels) {
        add(ChannelsName(WORD(*filter.channels)));
    }
    return text;
}

std::string CodecName(DWORD formatTag) {
    switch (formatTag) {
    case WAVE_FORMAT_WMAUDIO2:
        return "WMA";
    case WAVE_FORMAT_WMAUDIO3:
        return "WMA Professional";
    case WAVE_FORMAT_WMAUDIO_LOSSLESS:
        return "WMA Lossless";
    default: {
        // Four is the least number of digits, not the most: a full 32-bit tag prints eight, 17
        // characters with the terminator, which still fits.
        char text[24];
        std::snprintf(text, sizeof(text), "codec 0x%04X", unsigned(formatTag));
        return text;
    }
    }
}

// For example "WMA 44100 Hz stereo 16-bit 128000 b/s"; the variable form ends in "quality 90
// (VBR)" instead.
std::string DescribeFormat(const OfferedFormat& format) {
    std::string text = CodecName(format.formatTag) + " " + std::to_string(format.sampleRate) + " Hz " +
                       ChannelsName(format.channels) + " " + std::to_string(format.bitsPerSample) + "-bit ";
    if (format.vbr) {
        return text + "quality " + std::to_string(format.quality) + " (VBR)";
    }
    return text + std::to_string(format.bitRate) + " b/s";
}

// Codec and bit rate mode must match exactly, so the result can be shorter than `count`, or empty,
// even when other codecs come close.
std::vector<OfferedFormat> NearestFormats(const std::vector<OfferedFormat>& formats,
                                          const OfferedFormat& want, size_t count) {
    std::vector<OfferedFormat> candidates;
    for (const OfferedFormat& format : formats) {
        if (format.formatTag == want.formatTag && format.vbr == want.vbr) {
            candidates.push_back(format);
        }
    }
    auto distance = [&](const OfferedFormat& f) {
        // Widened to a signed 64-bit type, as 44100 - 48000 in unsigned fields would wrap to a
        // huge gap.
        auto gap = [](long long a, long long b) { return a > b ? a - b : b - a; };
        // Tuples compare from the left, so a later gap counts only when the earlier ones are
        // equal. Wanting 44100 Hz stereo, a 44100 Hz mono format (0, 1, ...) ranks before a 48000
        // Hz stereo one (3900, 0, ...).
        return std::make_tuple(gap(f.sampleRate, want.sampleRate), gap(f.channels, want.channels),
                               gap(f.bitsPerSample, want.bitsPerSample),
                               f.vbr ? gap(f.quality, want.quality) : gap(f.bitRate, want.bitRate));
    };
    // A stable sort keeps equally distant formats in the order they were listed, so the choice
    // among them is repeatable.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [&](const OfferedFormat& a, const OfferedFormat& b) { return distance(a) < distance(b); });
    if (candidates.size() > count) {
        candidates.resize(count);
    }
    return candidates;
}

} // namespace scrivane_encode
