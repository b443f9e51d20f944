// SPDX-License-Identifier: LGPL-2.1-or-later
// PCM input conversion with libswresample.
#include "wmruntime/PcmConverter.h"

#include <bitset>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace wmruntime {

namespace {

const WORD kMaxChannels = 8;
const DWORD kLowestRate = 1000;
const DWORD kHighestRate = 384000;

AVSampleFormat PackedFormat(const PcmFormat& format) {
    if (format.isFloat) {
        return AV_SAMPLE_FMT_FLT;
    }
    switch (format.bitsPerSample) {
    case 8:
        return AV_SAMPLE_FMT_U8;
    case 16:
        return AV_SAMPLE_FMT_S16;
    default:
        return AV_SAMPLE_FMT_S32; // 24-bit samples are widened first
    }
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
    AVChannelLayout inputLayout;
    if (input.channelMask != 0) {
        if (av_channel_layout_from_mask(&inputLayout, input.channelMask) < 0) {
            return NS_E_INVALID_INPUT_FORMAT;
        }
    } else {
        av_channel_layout_default(&inputLayout, input.channels);
    }
    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, outputChannels);

    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &outputLayout, AV_SAMPLE_FMT_FLTP, static_cast<int>(outputRate),
                            &inputLayout, PackedFormat(input), static_cast<int>(input.sampleRate), 0,
                            nullptr) < 0) {
        return E_OUTOFMEMORY;
    }
    std::unique_ptr<PcmConverter> created(new PcmConverter(context, input, outputChannels));
    // Downmixes are scaled so that no output channel can exceed full scale.
    av_opt_set_double(context, "rematrix_maxval", 1.0, 0);
    // A mono input plays on both channels of a stereo stream at its own level.
    const bool monoToStereo = input.channels == 1 && outputChannels == 2;
    const double bothChannels[] = {1.0, 1.0};
    if (monoToStereo && swr_set_matrix(context, bothChannels, 1) < 0) {
        return NS_E_INVALID_INPUT_FORMAT;
    }
    if (swr_init(context) < 0) {
        return NS_E_INVALID_INPUT_FORMAT;
    }
    *converter = std::move(created);
    return S_OK;
}

PcmConverter::PcmConverter(SwrContext* swr, const PcmFormat& format, WORD channels)
    : context(swr), input(format), outputChannels(channels) {}

PcmConverter::~PcmConverter() {
    swr_free(&context);
}

HRESULT PcmConverter::Run(const uint8_t* const* data, int frames, PlanarAudio* out) {
    const int room = swr_get_out_samples(context, frames);
    if (room < 0) {
        return E_FAIL;
    }
    out->assign(outputChannels, std::vector<float>(static_cast<size_t>(room)));
    std::vector<uint8_t*> planes(outputChannels);
    for (WORD channel = 0; channel < outputChannels; ++channel) {
        planes[channel] = reinterpret_cast<uint8_t*>((*out)[channel].data());
    }
    const int converted =
        swr_convert(context, planes.data(), room, const_cast<const uint8_t**>(data), frames);
    if (converted < 0) {
        return E_FAIL;
    }
    for (std::vector<float>& plane : *out) {
        plane.resize(static_cast<size_t>(converted));
    }
    return S_OK;
}

HRESULT PcmConverter::Convert(const BYTE* data, size_t frames, PlanarAudio* out) {
    if (frames > static_cast<size_t>(INT32_MAX / kMaxChannels)) {
        return E_INVALIDARG;
    }
    const uint8_t* packed = data;
    if (input.bitsPerSample == 24) {
        const size_t samples = frames * input.channels;
        widened.resize(samples);
        for (size_t i = 0; i < samples; ++i) {
            const BYTE* sample = data + 3 * i;
            widened[i] = static_cast<int32_t>(static_cast<uint32_t>(sample[0]) << 8 |
                                              static_cast<uint32_t>(sample[1]) << 16 |
                                              static_cast<uint32_t>(sample[2]) << 24);
        }
        packed = reinterpret_cast<const uint8_t*>(widened.data());
    }
    const uint8_t* planes[] = {packed};
    return Run(planes, static_cast<int>(frames), out);
}

HRESULT PcmConverter::Drain(PlanarAudio* out) {
    return Run(nullptr, 0, out);
}

} // namespace wmruntime
