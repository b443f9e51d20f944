// SPDX-License-Identifier: LGPL-2.1-or-later
// The codec table, each format described by its encoder.
#include "wmruntime/CodecFormats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "wmruntime/wma/Codecs.h"
#include "wmruntime/wma/Encoder.h"

namespace wmruntime {

namespace {

// The usual Windows Media Audio rates, highest first.
const DWORD kSampleRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};
const WORD kChannelCounts[] = {2, 1};

// Constant bit rates offered, highest first. A rate is offered for a sample rate and channel count when
// the encoder accepts it (24000 b/s at least) and it is at most 3 bits per sample and channel: beyond that
// the encoder, whose band exponents are fixed, fills the frames with padding instead of detail.
const DWORD kBitrates[] = {320000, 256000, 192000, 160000, 128000, 96000,
                           80000,  64000,  48000,  40000,  32000,  24000};
const DWORD kLowestBitrate = 24000;
const DWORD kMaxBitsPerSample = 3;

// Quality-based formats: the encoder itself has one rate per stream, so a quality chooses the bit rate it
// is encoded at. The rates are those for 44100 Hz stereo, scaled with sample rate times channels, rounded to
// whole kb/s and kept within the offered bit rates of that sample rate and channel count (so the low
// qualities of low sample rates all encode at the encoder's floor of 24 kb/s).
struct QualityRate {
    DWORD quality;
    DWORD stereo44100Bitrate;
};
const QualityRate kQualityRates[] = {{98, 256000}, {90, 192000}, {75, 128000},
                                     {50, 96000},  {25, 64000},  {10, 48000}};
const double kReferenceSamplesPerSecond = 44100.0 * 2;

// The format that the encoder writes at a bit rate (a whole number of bytes per second).
bool Probe(const wma::CodecDescriptor& codec, DWORD sampleRate, WORD channels, DWORD bitrate, DWORD quality,
           CodecFormat* format) {
    if (bitrate % 8 != 0) {
        return false;
    }
    format->sampleRate = sampleRate;
    format->channels = channels;
    format->quality = quality;
    format->byteRate = bitrate / 8;
    format->codec = &codec;
    return codec.describe(format);
}

bool Offered(DWORD sampleRate, WORD channels, DWORD bitrate) {
    return bitrate >= kLowestBitrate && bitrate <= kMaxBitsPerSample * sampleRate * channels;
}

std::vector<CodecFormat> BuildConstantBitrateFormats(const wma::CodecDescriptor& codec) {
    std::vector<CodecFormat> formats;
    for (DWORD sampleRate : kSampleRates) {
        for (WORD channels : kChannelCounts) {
            for (DWORD bitrate : kBitrates) {
                CodecFormat format;
                if (Offered(sampleRate, channels, bitrate) &&
                    Probe(codec, sampleRate, channels, bitrate, 0, &format)) {
                    formats.push_back(std::move(format));
                }
            }
        }
    }
    return formats;
}

DWORD QualityBitrate(DWORD sampleRate, WORD channels, DWORD stereo44100Bitrate) {
    const double scaled = stereo44100Bitrate * (sampleRate * channels / kReferenceSamplesPerSecond);
    DWORD bitrate = static_cast<DWORD>(scaled / 1000.0 + 0.5) * 1000;
    const DWORD highest = kMaxBitsPerSample * sampleRate * channels;
    if (bitrate > highest) {
        bitrate = highest / 1000 * 1000;
    }
    return bitrate < kLowestBitrate ? kLowestBitrate : bitrate;
}

std::vector<CodecFormat> BuildQualityFormats(const wma::CodecDescriptor& codec) {
    std::vector<CodecFormat> formats;
    for (DWORD sampleRate : kSampleRates) {
        for (WORD channels : kChannelCounts) {
            for (const QualityRate& row : kQualityRates) {
                const DWORD bitrate = QualityBitrate(sampleRate, channels, row.stereo44100Bitrate);
                CodecFormat format;
                if (Offered(sampleRate, channels, bitrate) &&
                    Probe(codec, sampleRate, channels, bitrate, row.quality, &format)) {
                    formats.push_back(std::move(format));
                }
            }
        }
    }
    return formats;
}

const CodecFormat* FindIn(const std::vector<CodecFormat>& formats, const WAVEFORMATEX& wave, DWORD quality) {
    const BYTE* codecData = reinterpret_cast<const BYTE*>(&wave) + sizeof(WAVEFORMATEX);
    for (const CodecFormat& format : formats) {
        const bool rateMatches =
            quality != 0 ? format.quality == quality : format.byteRate == wave.nAvgBytesPerSec;
        if (rateMatches && format.sampleRate == wave.nSamplesPerSec && format.channels == wave.nChannels &&
            format.blockAlign == wave.nBlockAlign && format.codecData.size() == wave.cbSize &&
            std::memcmp(format.codecData.data(), codecData, wave.cbSize) == 0) {
            return &format;
        }
    }
    return nullptr;
}

// Each codec's lists are built once, on first use, and live as long as the process.
template <typename Build>
const std::vector<CodecFormat>& Cached(const wma::CodecDescriptor& codec, bool quality, Build build) {
    static std::mutex lock;
    static std::map<std::pair<const wma::CodecDescriptor*, bool>, std::vector<CodecFormat>> lists;
    std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_pair(&codec, quality);
    auto found = lists.find(key);
    if (found == lists.end()) {
        found = lists.emplace(key, build()).first;
    }
    return found->second;
}

} // namespace

std::vector<BYTE> CodecFormat::FormatBlock(bool inFile) const {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = codec->formatTag;
    wave.nChannels = channels;
    wave.nSamplesPerSec = sampleRate;
    wave.nAvgBytesPerSec = quality != 0 && !inFile ? kQualityRateMarker | quality : byteRate;
    wave.nBlockAlign = blockAlign;
    wave.wBitsPerSample = kWmaBitsPerSample;
    wave.cbSize = static_cast<WORD>(codecData.size());
    std::vector<BYTE> block(sizeof(wave) + codecData.size());
    std::memcpy(block.data(), &wave, sizeof(wave));
    std::copy(codecData.begin(), codecData.end(), block.begin() + sizeof(wave));
    return block;
}

int CodecFormat::PacketSamples(const BYTE* packet) const {
    return superframeFrameSamples != 0 ? wma::PacketFrames(packet) * superframeFrameSamples : frameSamples;
}

DWORD CodecFormat::DeclaredByteRate(DWORD realByteRate) const {
    return static_cast<DWORD>(wma::DeclarableBitRate(static_cast<int>(sampleRate), channels, EncoderBitrate(),
                                                     int64_t{realByteRate} * 8) / 8);
}

const std::vector<CodecFormat>& ConstantBitrateFormats(const wma::CodecDescriptor& codec) {
    return Cached(codec, false, [&] { return BuildConstantBitrateFormats(codec); });
}

const std::vector<CodecFormat>& QualityFormats(const wma::CodecDescriptor& codec) {
    return Cached(codec, true, [&] { return BuildQualityFormats(codec); });
}

const std::vector<CodecFormat>& ConstantBitrateFormats() {
    return ConstantBitrateFormats(wma::SelectedCodec());
}

const std::vector<CodecFormat>& QualityFormats() {
    return QualityFormats(wma::SelectedCodec());
}

const CodecFormat* FindCodecFormat(const WAVEFORMATEX& wave) {
    if (wave.wFormatTag != wma::SelectedCodec().formatTag || wave.wBitsPerSample != kWmaBitsPerSample) {
        return nullptr;
    }
    if ((wave.nAvgBytesPerSec & kQualityRateMask) == kQualityRateMarker) {
        return FindIn(QualityFormats(), wave, wave.nAvgBytesPerSec & 0xFFu);
    }
    return FindIn(ConstantBitrateFormats(), wave, 0);
}

CodecFormat ForBufferWindow(const CodecFormat& format, DWORD milliseconds) {
    const uint64_t lasts = uint64_t{1000} * static_cast<uint64_t>(format.frameSamples) / format.sampleRate;
    if (!format.framePerPayload || milliseconds == 0 || lasts <= milliseconds || !format.codec) {
        return format;
    }
    CodecFormat fitted = format;
    fitted.longestPacket = milliseconds;
    return format.codec->describe(&fitted) ? fitted : format;
}

} // namespace wmruntime
