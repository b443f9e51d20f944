// The portable form of the kernels: the plain sample conversions and the shared resampling loop over one
// channel at a time.
#include <cmath>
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

} // namespace

const ConversionKernels kScalarKernels = {
    SimdPath::Scalar,
    "scalar",
    InterpolateFrames<ScalarLanes>,
    WidenFloats,
    {ToFloat<Pcm8ToFloat>, ToFloat<Pcm16ToFloat>, ToFloat<Pcm24ToFloat>},
    {FromFloat<FloatToPcm8>, FromFloat<FloatToPcm16>, FromFloat<FloatToPcm24>},
};
