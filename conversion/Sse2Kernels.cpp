// The SSE2 form of the kernels: the baseline of both targets (the 32-bit Windows build included).
#if defined(__SSE2__)

#include <emmintrin.h>

#include <cmath>
#include <type_traits>

#include "conversion/KernelTables.h"
#include "conversion/PhaseMajorKernel.h"
#include "conversion/SampleConversion.h"

namespace {

#define LANE_TARGET
#include "conversion/LaneKernels.h"
#include "conversion/Sse2Lanes.h"
#undef LANE_TARGET

} // namespace

const ConversionKernels kSse2Kernels = {
    SimdPath::Sse2,
    "sse2",
    InterpolateFrames<Sse2Lanes>,
    WidenFloats,
    {Sse2Pcm8ToFloat, Sse2Pcm16ToFloat, Sse2Pcm24ToFloat},
    {Sse2FloatToPcm8, Sse2FloatToPcm16, Sse2FloatToPcm24},
    {Sse2StereoToMono8, Sse2StereoToMono16, Sse2StereoToMono24},
    {Sse2MonoToStereo8, Sse2MonoToStereo16, Sse2MonoToStereo24},
};

#endif
