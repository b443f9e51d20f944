// SPDX-License-Identifier: LGPL-2.1-or-later
// Own-conversion mode: rate and width first, then the channel step.
#include "conversion/FormatConverter.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "conversion/ConversionKernels.h"

namespace {

bool IsChannelStepWidth(WORD bits) {
    return bits == 8 || bits == 16 || bits == 24;
}

} // namespace

int FormatConverter::Init(const WAVEFORMATEX* input, const WAVEFORMATEX* target) {
    if (input == nullptr || target == nullptr || input->nChannels == 0 || input->nChannels > 2 ||
        target->nChannels == 0 || target->nChannels > 2) {
        return -1;
    }
    const bool differ = input->nChannels != target->nChannels;
    if (differ && !IsChannelStepWidth(target->wBitsPerSample)) {
        return -1;
    }
    const bool rateOrWidth =
        input->wBitsPerSample != target->wBitsPerSample || input->nSamplesPerSec != target->nSamplesPerSec;
    if (rateOrWidth) {
        // The rate step keeps the input's channel count and produces the target's rate and width.
        WAVEFORMATEX intermediate{};
        intermediate.wFormatTag = WAVE_FORMAT_PCM;
        intermediate.nChannels = input->nChannels;
        intermediate.nSamplesPerSec = target->nSamplesPerSec;
        intermediate.wBitsPerSample = target->wBitsPerSample;
        intermediate.nBlockAlign = static_cast<WORD>(target->wBitsPerSample * input->nChannels / 8);
        intermediate.nAvgBytesPerSec = target->nSamplesPerSec * intermediate.nBlockAlign;
        intermediate.cbSize = 0;
        if (rateConverter.Init(input, &intermediate) != 0) {
            return -1;
        }
    }
    inChannels = input->nChannels;
    outChannels = target->nChannels;
    outBitsPerSample = target->wBitsPerSample;
    channelsDiffer = differ;
    stereoToMono = differ && input->nChannels == 2;
    rateOrWidthDiffers = rateOrWidth;
    convertChannels = differ;
    scratch.reset();
    return 0;
}

DWORD FormatConverter::EstimateOutputSize(DWORD length) const {
    if (rateOrWidthDiffers) {
        const DWORD size = rateConverter.EstimateOutputSize(length);
        if (!convertChannels || size == RateConverter::kUnbounded) {
            return size;
        }
        if (stereoToMono) {
            return size >> 1;
        }
        return size > RateConverter::kUnbounded / 2 ? RateConverter::kUnbounded : 2 * size;
    }
    if (convertChannels) {
        if (stereoToMono) {
            return length / 2;
        }
        return length > RateConverter::kUnbounded / 2 ? RateConverter::kUnbounded : 2 * length;
    }
    return 0;
}

int FormatConverter::Convert(const BYTE* source, DWORD length, BYTE* target, DWORD* count) {
    if (length == 0 || source == nullptr || target == nullptr || count == nullptr || *count == 0) {
        return -1;
    }
    scratch.reset();
    if (!rateOrWidthDiffers && !convertChannels) {
        return 0;
    }
    // A bound that does not fit 32 bits cannot be honoured in one call, and a room below the bound could be
    // overrun: both are refused before anything is consumed.
    const DWORD bound = EstimateOutputSize(length);
    if (bound == RateConverter::kUnbounded || *count < bound) {
        return -1;
    }
    if (!rateOrWidthDiffers) {
        return ChannelStep(source, length, target, count);
    }
    DWORD consumed = 0;
    if (!convertChannels) {
        DWORD produced = 0;
        rateConverter.Process(source, length, target, &produced, &consumed);
        *count = produced;
        return 0;
    }
    const DWORD size = rateConverter.EstimateOutputSize(length);
    scratch.reset(new (std::nothrow) BYTE[size]);
    if (!scratch) {
        return -1;
    }
    DWORD produced = 0;
    rateConverter.Process(source, length, scratch.get(), &produced, &consumed);
    if (produced == 0) {
        // Too few frames for the kernel yet: they are carried, and nothing comes out this time.
        *count = 0;
        return 0;
    }
    return ChannelStep(scratch.get(), produced, target, count);
}

int FormatConverter::ChannelStep(const BYTE* source, DWORD length, BYTE* target, DWORD* count) const {
    return stereoToMono ? StereoToMono(source, length, target, count)
                        : MonoToStereo(source, length, target, count);
}

void FormatConverter::Reset() {
    if (rateOrWidthDiffers) {
        rateConverter.Reset();
    }
    inChannels = 0;
    outChannels = 0;
    outBitsPerSample = 0;
    channelsDiffer = false;
    stereoToMono = false;
    rateOrWidthDiffers = false;
    convertChannels = false;
    scratch.reset();
}

int FormatConverter::StereoToMono(const BYTE* source, DWORD length, BYTE* target, DWORD* count) const {
    if (length == 0 || !IsChannelStepWidth(outBitsPerSample)) {
        return -1;
    }
    const DWORD sampleBytes = outBitsPerSample / 8;
    const DWORD samples = std::min(length / 2, *count) / sampleBytes;
    ActiveKernels().stereoToMono[sampleBytes - 1](source, target, samples);
    *count = samples * sampleBytes;
    return 0;
}

int FormatConverter::MonoToStereo(const BYTE* source, DWORD length, BYTE* target, DWORD* count) const {
    if (length == 0 || !IsChannelStepWidth(outBitsPerSample)) {
        return -1;
    }
    const DWORD sampleBytes = outBitsPerSample / 8;
    const DWORD n = static_cast<DWORD>(std::min<uint64_t>(2 * uint64_t{length}, *count));
    const DWORD samples = n / (2 * sampleBytes);
    ActiveKernels().monoToStereo[sampleBytes - 1](source, target, samples);
    *count = samples * 2 * sampleBytes;
    return 0;
}
