// SPDX-License-Identifier: LGPL-2.1-or-later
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

const ConversionKernels kSse2Kernels = Sse2KernelTable(SimdPath::Sse2, "sse2", InterpolateFrames<Sse2Lanes>);

#endif
