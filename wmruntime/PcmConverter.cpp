// PCM input conversion.
#include "wmruntime/PcmConverter.h"

#include <bitset>
#include <cstring>

#include "conversion/SampleConversion.h"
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

void PcmConverter::Decode(const BYTE* data, size_t frames) {
    const size_t samples = frames * input.channels;
    const DWORD count = static_cast<DWORD>(samples);
    interleaved.resize(samples);
    float* target = interleaved.data();
    if (input.isFloat) {
        for (size_t n = 0; n < samples; ++n) {
            const uint32_t bits = Little32(data + 4 * n);
            std::memcpy(&target[n], &bits, sizeof(float));
        }
    } else if (input.bitsPerSample == 32) {
        // 32-bit integers: exact in double, then rounded once to float.
        for (size_t n = 0; n < samples; ++n) {
            target[n] = static_cast<float>(static_cast<int32_t>(Little32(data + 4 * n)) / 2147483648.0);
        }
    } else {
        const auto toFloat = input.bitsPerSample == 8    ? Pcm8ToFloat
                             : input.bitsPerSample == 16 ? Pcm16ToFloat
                                                         : Pcm24ToFloat;
        toFloat(data, target, count, 1);
    }
    for (WORD channel = 0; channel < input.channels; ++channel) {
        std::vector<float>& plane = decoded[channel];
        plane.resize(frames);
        const float* source = target + channel;
        for (size_t n = 0; n < frames; ++n) {
            plane[n] = source[n * input.channels];
        }
    }
}

void PcmConverter::Mix(size_t frames, PlanarAudio* out) const {
    out->resize(outputChannels);
    for (WORD o = 0; o < outputChannels; ++o) {
        std::vector<float>& plane = (*out)[o];
        plane.assign(frames, 0.0f);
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
        Decode(data, frames);
        PlanarAudio* channels = &decoded;
        if (!mix.empty()) {
            Mix(frames, &mixed);
            channels = &mixed;
        }
        if (!resampler) {
            // The planes go to the caller as they are; the next call makes new ones.
            std::swap(*out, *channels);
            channels->resize(channels == &decoded ? input.channels : outputChannels);
            return S_OK;
        }
        std::vector<const float*> planes(outputChannels);
        for (WORD channel = 0; channel < outputChannels; ++channel) {
            planes[channel] = (*channels)[channel].data();
        }
        out->assign(outputChannels, std::vector<float>());
        resampler->Process(planes.data(), frames, out);
        return S_OK;
    });
}

HRESULT PcmConverter::Drain(PlanarAudio* out) {
    return GuardedCall([&] {
        out->assign(outputChannels, std::vector<float>());
        if (resampler) {
            resampler->Drain(out);
        }
        return S_OK;
    });
}

} // namespace wmruntime
