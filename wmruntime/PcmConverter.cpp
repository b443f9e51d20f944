// SPDX-License-Identifier: LGPL-2.1-or-later
// PCM input conversion.
#include "wmruntime/PcmConverter.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "platform/ComGuard.h"
#include "wmruntime/ChannelMix.h"

namespace wmruntime {

namespace {

const WORD kMaxChannels = 8;
const DWORD kLowestRate = 1000;
const DWORD kHighestRate = 384000;

uint32_t Little32(const BYTE* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool SupportedSampleSize(WORD bits, bool isFloat) {
    return isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

} // namespace

HRESULT PcmFormat::FromMediaType(const MediaType& type, PcmFormat* format) {
    const WAVEFORMATEX* wave = type.WaveFormat();
    if (!wave || type.MajorType() != WMMEDIATYPE_Audio) {
        return NS_E_INVALID_INPUT_FORMAT;
    }
    PcmFormat parsed = {};
    parsed.sampleRate = wave->nSamplesPerSec;
    parsed.channels = wave->nChannels;
    parsed.bitsPerSample = wave->wBitsPerSample;
    parsed.blockAlign = wave->nBlockAlign;
    switch (wave->wFormatTag) {
    case WAVE_FORMAT_PCM:
        break;
    case WAVE_FORMAT_IEEE_FLOAT:
        parsed.isFloat = true;
        break;
    case WAVE_FORMAT_EXTENSIBLE: {
        if (wave->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
            return NS_E_INVALID_INPUT_FORMAT;
        }
        const WAVEFORMATEXTENSIBLE* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wave);
        if (extensible->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) {
            parsed.isFloat = true;
        } else if (extensible->SubFormat != KSDATAFORMAT_SUBTYPE_PCM) {
            return NS_E_INVALID_INPUT_FORMAT;
        }
        // Valid bits below the container size sit in its high bits, which a conversion of the whole
        // container keeps.
        const WORD validBits = extensible->Samples.wValidBitsPerSample;
        if (validBits > parsed.bitsPerSample) {
            return NS_E_INVALID_INPUT_FORMAT;
        }
        parsed.channelMask = extensible->dwChannelMask;
        // Every channel needs its speaker; a mask that names more or fewer is not followed.
        if (parsed.channelMask != 0 && std::bitset<32>(parsed.channelMask).count() != parsed.channels) {
            return NS_E_INVALID_INPUT_FORMAT;
        }
        break;
    }
    default:
        return NS_E_INVALID_INPUT_FORMAT;
    }
    if (parsed.channels < 1 || parsed.channels > kMaxChannels || parsed.sampleRate < kLowestRate ||
        parsed.sampleRate > kHighestRate || !SupportedSampleSize(parsed.bitsPerSample, parsed.isFloat) ||
        parsed.blockAlign != parsed.channels * (parsed.bitsPerSample / 8)) {
        return NS_E_INVALID_INPUT_FORMAT;
    }
    *format = parsed;
    return S_OK;
}

HRESULT PcmConverter::Create(const PcmFormat& input, DWORD outputRate, WORD outputChannels,
                             std::unique_ptr<PcmConverter>* converter) {
    if (outputChannels < 1 || outputChannels > 2 || outputRate < kLowestRate || outputRate > kHighestRate) {
        return E_INVALIDARG;
    }
    return GuardedCall([&] {
        converter->reset(new PcmConverter(input, outputRate, outputChannels,
                                          ChannelMix(input.channels, input.channelMask, outputChannels)));
        return S_OK;
    });
}

PcmConverter::PcmConverter(const PcmFormat& format, DWORD outputRate, WORD channels,
                           std::vector<float> weights)
    : input(format), outputChannels(channels), mix(std::move(weights)), decoded(format.channels),
      mixed(channels) {
    if (format.sampleRate != outputRate) {
        resampler.reset(new SincResampler(format.sampleRate, outputRate, channels));
    }
}

namespace {

// Every sample of one input layout to float, channel by channel into its plane, in one pass over the input.
// Each conversion is exact but for 32-bit integers, which are rounded once.
template <size_t Bytes, typename ToFloat>
void Deinterleave(const BYTE* data, size_t frames, size_t channels, PlanarAudio* planes, size_t at,
                  ToFloat toFloat) {
    for (size_t channel = 0; channel < channels; ++channel) {
        float* plane = (*planes)[channel].data() + at;
        const BYTE* sample = data + channel * Bytes;
        for (size_t n = 0; n < frames; ++n, sample += channels * Bytes) {
            plane[n] = toFloat(sample);
        }
    }
}

float Unsigned8(const BYTE* sample) {
    return static_cast<float>(static_cast<int>(sample[0]) - 128) / 128.0f;
}

float Signed16(const BYTE* sample) {
    return static_cast<float>(static_cast<int16_t>(sample[0] | sample[1] << 8)) / 32768.0f;
}

float Signed24(const BYTE* sample) {
    const int32_t value =
        static_cast<int32_t>(static_cast<uint32_t>(sample[0]) << 8 | static_cast<uint32_t>(sample[1]) << 16 |
                             static_cast<uint32_t>(sample[2]) << 24) /
        256;
    return static_cast<float>(value) / 8388608.0f;
}

float Signed32(const BYTE* sample) {
    return static_cast<float>(static_cast<int32_t>(Little32(sample)) / 2147483648.0);
}

float Float32(const BYTE* sample) {
    const uint32_t bits = Little32(sample);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The planes keep what they have allocated, for the next call's samples.
void Empty(PlanarAudio* audio) {
    for (std::vector<float>& plane : *audio) {
        plane.clear();
    }
}

// The planes of out, as many as channels, each longer by frames; returns where the new samples start.
size_t Extend(WORD channels, size_t frames, PlanarAudio* out) {
    out->resize(channels);
    const size_t at = (*out)[0].size();
    for (std::vector<float>& plane : *out) {
        plane.resize(at + frames);
    }
    return at;
}

} // namespace

void PcmConverter::Decode(const BYTE* data, size_t frames, PlanarAudio* out) const {
    const size_t at = Extend(input.channels, frames, out);
    const size_t channels = input.channels;
    if (input.isFloat) {
        Deinterleave<4>(data, frames, channels, out, at, Float32);
        return;
    }
    switch (input.bitsPerSample) {
    case 8:
        Deinterleave<1>(data, frames, channels, out, at, Unsigned8);
        break;
    case 16:
        Deinterleave<2>(data, frames, channels, out, at, Signed16);
        break;
    case 24:
        Deinterleave<3>(data, frames, channels, out, at, Signed24);
        break;
    default:
        Deinterleave<4>(data, frames, channels, out, at, Signed32);
        break;
    }
}

void PcmConverter::Mix(size_t frames, PlanarAudio* out) const {
    const size_t at = Extend(outputChannels, frames, out);
    for (WORD o = 0; o < outputChannels; ++o) {
        float* plane = (*out)[o].data() + at;
        std::fill(plane, plane + frames, 0.0f);
        const float* weights = mix.data() + static_cast<size_t>(o) * input.channels;
        // Channel by channel, so every output sums its inputs in channel order.
        for (WORD c = 0; c < input.channels; ++c) {
            if (weights[c] == 0) {
                continue;
            }
            const float* source = decoded[c].data();
            for (size_t n = 0; n < frames; ++n) {
                plane[n] += weights[c] * source[n];
            }
        }
    }
}

HRESULT PcmConverter::Convert(const BYTE* data, size_t frames, PlanarAudio* out) {
    if (frames > static_cast<size_t>(INT32_MAX / kMaxChannels)) {
        return E_INVALIDARG;
    }
    return GuardedCall([&] {
        // Each step writes straight into out where it is the last, so audio of the stream's own layout is
        // written once, where the encoder reads it.
        if (mix.empty() && !resampler) {
            Decode(data, frames, out);
            return S_OK;
        }
        Empty(&decoded);
        Decode(data, frames, &decoded);
        if (!resampler) {
            Mix(frames, out);
            return S_OK;
        }
        PlanarAudio* channels = &decoded;
        if (!mix.empty()) {
            Empty(&mixed);
            Mix(frames, &mixed);
            channels = &mixed;
        }
        std::vector<const float*> planes(outputChannels);
        for (WORD channel = 0; channel < outputChannels; ++channel) {
            planes[channel] = (*channels)[channel].data();
        }
        out->resize(outputChannels);
        resampler->Process(planes.data(), frames, out);
        return S_OK;
    });
}

HRESULT PcmConverter::Drain(PlanarAudio* out) {
    return GuardedCall([&] {
        out->resize(outputChannels);
        if (resampler) {
            resampler->Drain(out);
        }
        return S_OK;
    });
}

} // namespace wmruntime
