// SPDX-License-Identifier: LGPL-2.1-or-later
// Block-wise rate and width conversion through the interpolation kernel.
#include "conversion/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "conversion/InterpolationKernel.h"

namespace {

bool IsConvertibleWidth(WORD bits) {
    return bits == 8 || bits == 16 || bits == 24;
}

} // namespace

DWORD InterpolateChannel(const float* x, DWORD frames, DWORD stride, double h0, float step, DWORD first,
                         DWORD room, float* out, double* next) {
    DWORD i = first;
    double h = h0 + static_cast<double>(first) * step;
    double l = std::floor(h);
    while (l < frames && i - first < room) {
        const double u = (h - l) * kKernelPhases;
        const int k = static_cast<int>(u);
        const double f = u - k;
        const DWORD newest = static_cast<DWORD>(l);
        double sum = 0;
        for (int t = 0; t < kKernelTaps; ++t) {
            const float* taps = &InterpolationKernel[kKernelPhases * t + k];
            sum += (taps[0] + (taps[1] - taps[0]) * f) * x[(newest - t) * stride];
        }
        out[(i - first) * stride] = static_cast<float>(sum);
        ++i;
        h = h0 + static_cast<double>(i) * step;
        l = std::floor(h);
    }
    *next = h;
    return i - first;
}

int RateConverter::Init(const WAVEFORMATEX* source, const WAVEFORMATEX* target) {
    if (source == nullptr || target == nullptr || source->nChannels != target->nChannels ||
        source->nChannels == 0 || source->nChannels > kMaxChannels) {
        return -1;
    }
    if (!IsConvertibleWidth(source->wBitsPerSample) || !IsConvertibleWidth(target->wBitsPerSample) ||
        source->nSamplesPerSec == 0 || target->nSamplesPerSec == 0) {
        return -1;
    }
    channels = source->nChannels;
    inBits = source->wBitsPerSample;
    inRate = source->nSamplesPerSec;
    outBits = target->wBitsPerSample;
    outRate = target->nSamplesPerSec;
    rateDiffers = inRate != outRate;
    widthDiffers = inBits != outBits;
    const double quotient = static_cast<double>(outRate) / inRate;
    ratio = static_cast<float>(quotient);
    step = static_cast<float>(1.0 / quotient);
    position = 0;
    carryFrames = 0;
    return 0;
}

double RateConverter::SizeFactor() const {
    if (!rateDiffers && !widthDiffers) {
        return 1.0;
    }
    // 64-bit products: 24 bits at a rate above 178956970 Hz no longer fit 32 bits.
    return static_cast<double>(uint64_t{outBits} * outRate) / static_cast<double>(uint64_t{inBits} * inRate);
}

DWORD RateConverter::EstimateOutputSize(DWORD length) const {
    const double bound = std::floor(SizeFactor() * length) + 1024;
    return bound >= kUnbounded ? kUnbounded : static_cast<DWORD>(bound);
}

// The longest part of `length` whose output bound still fits a 32-bit count.
DWORD RateConverter::LongestInput(DWORD length) const {
    if (EstimateOutputSize(length) < kUnbounded) {
        return length;
    }
    DWORD longest = static_cast<DWORD>((kUnbounded - 1025.0) / SizeFactor());
    while (longest > 0 && EstimateOutputSize(longest) >= kUnbounded) {
        --longest;
    }
    return longest;
}

void RateConverter::ToFloat(const BYTE* source, float* target, DWORD samples) const {
    kernels->toFloat[inBits / 8 - 1](source, target, samples);
}

void RateConverter::FromFloat(const float* source, BYTE* target, DWORD samples) const {
    kernels->fromFloat[outBits / 8 - 1](source, target, samples);
}

// One block: the carried frames and `frames` new ones make the working data. The output runs in passes of
// at most one float area each, all at the times the block's start fixes, so a block yields the same frames
// whatever the ratio; up-sampling far enough that one block's output exceeds the area only takes more passes.
// Returns the frames written to `target`.
DWORD RateConverter::ResampleBlock(const BYTE* source, DWORD frames, BYTE* target) {
    const DWORD inFrame = SourceFrameBytes();
    const DWORD outFrame = TargetFrameBytes();
    const DWORD total = carryFrames + frames;
    std::memcpy(working, carry, carryFrames * inFrame);
    std::memcpy(working + carryFrames * inFrame, source, frames * inFrame);
    ToFloat(working, inputFloats, total * channels);
    kernels->widen(inputFloats, inputDoubles, total * channels);

    const DWORD room = kFloatArea / channels;
    const double h0 = position + kHistoryFrames;
    double next = h0;
    DWORD written = 0;
    for (;;) {
        const DWORD count =
            kernels->interpolate(inputDoubles, total, channels, h0, step, written, room, outputFloats, &next);
        FromFloat(outputFloats, target + written * outFrame, count * channels);
        written += count;
        if (count < room) {
            break;
        }
    }

    // Keep the frames that the next output still reads: the 7 before the frame under it, which has not
    // arrived yet.
    // Down-sampling by more than 7 can put the next output beyond this block; the frames in between are
    // then skipped by the position, not dropped from the timeline.
    const double under = std::floor(next);
    const DWORD keepFrom =
        under - kHistoryFrames >= total ? total : static_cast<DWORD>(under - kHistoryFrames);
    position = next - kHistoryFrames - keepFrom;
    carryFrames = total - keepFrom;
    std::memcpy(carry, working + keepFrom * inFrame, carryFrames * inFrame);
    return written;
}

// Same rate: each sample goes to float and straight to the target width. Returns the frames written.
DWORD RateConverter::ConvertWidth(const BYTE* source, DWORD frames, BYTE* target) {
    ToFloat(source, inputFloats, frames * channels);
    FromFloat(inputFloats, target, frames * channels);
    return frames;
}

int RateConverter::Process(const BYTE* source, DWORD length, BYTE* target, DWORD* produced, DWORD* consumed) {
    *consumed = 0;
    if (!rateDiffers && !widthDiffers) {
        const DWORD count = std::min(length, *produced);
        if (count > 0) {
            std::memmove(target, source, count);
        }
        *produced = count;
        *consumed = count;
        return 0;
    }
    const DWORD inFrame = SourceFrameBytes();
    DWORD frames = LongestInput(length) / inFrame;
    DWORD written = 0;
    while (frames > 0) {
        // The last block takes everything left, up to 511 frames, so no block but a call's only one is
        // shorter than 256 frames.
        const DWORD block = frames < 2 * kBlockFrames ? frames : kBlockFrames;
        BYTE* blockTarget = target + written * TargetFrameBytes();
        written += rateDiffers ? ResampleBlock(source, block, blockTarget)
                               : ConvertWidth(source, block, blockTarget);
        source += block * inFrame;
        frames -= block;
        *consumed += block * inFrame;
    }
    *produced = written * TargetFrameBytes();
    return 0;
}

void RateConverter::Reset() {
    position = 0;
    carryFrames = 0;
    rateDiffers = false;
    widthDiffers = false;
}
