// SPDX-License-Identifier: LGPL-2.1-or-later
// The portable form of the kernels: the plain sample conversions and the shared resampling loop over one
// channel at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "conversion/KernelTables.h"
#include "conversion/PhaseMajorKernel.h"
#include "conversion/SampleConversion.h"

namespace {

#define LANE_TARGET
#include "conversion/LaneKernels.h"
#undef LANE_TARGET

template <void (*Convert)(const BYTE*, float*, DWORD, DWORD)>
void ToFloat(const BYTE* source, float* target, DWORD count) {
    Convert(source, target, count, 1);
}

template <void (*Convert)(const float*, BYTE*, DWORD, DWORD)>
void FromFloat(const float* source, BYTE* target, DWORD count) {
    Convert(source, target, count, 1);
}

// Each half rounded down before the sum, on the unsigned bytes.
void StereoToMono8(const BYTE* source, BYTE* target, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        target[i] = static_cast<BYTE>((source[2 * i + 1] >> 1) + (source[2 * i] >> 1));
    }
}

// Each half truncated toward zero: (-3, -3) gives -1 + -1.
void StereoToMono16(const BYTE* source, BYTE* target, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* frame = source + 4 * i;
        const int left = static_cast<int16_t>(frame[0] | (frame[1] << 8));
        const int right = static_cast<int16_t>(frame[2] | (frame[3] << 8));
        const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(right / 2 + left / 2));
        target[2 * i] = static_cast<BYTE>(bits & 0xFF);
        target[2 * i + 1] = static_cast<BYTE>(bits >> 8);
    }
}

void StereoToMono24(const BYTE* source, BYTE* target, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* frame = source + 6 * i;
        const double sum = static_cast<double>(Pcm24SampleToFloat(frame)) + Pcm24SampleToFloat(frame + 3);
        FloatToPcm24Sample(static_cast<float>(sum * 0.5), target + 3 * i);
    }
}

template <DWORD SampleBytes> void MonoToStereo(const BYTE* source, BYTE* target, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* sample = source + SampleBytes * i;
        BYTE* frame = target + 2 * SampleBytes * i;
        std::copy(sample, sample + SampleBytes, frame);
        std::copy(sample, sample + SampleBytes, frame + SampleBytes);
    }
}

} // namespace

const ConversionKernels kScalarKernels = {
    SimdPath::Scalar,
    "scalar",
    InterpolateFrames<ScalarLanes>,
    WidenFloats,
    {ToFloat<Pcm8ToFloat>, ToFloat<Pcm16ToFloat>, ToFloat<Pcm24ToFloat>},
    {FromFloat<FloatToPcm8>, FromFloat<FloatToPcm16>, FromFloat<FloatToPcm24>},
    {StereoToMono8, StereoToMono16, StereoToMono24},
    {MonoToStereo<1>, MonoToStereo<2>, MonoToStereo<3>},
};
