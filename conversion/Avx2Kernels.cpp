// SPDX-License-Identifier: LGPL-2.1-or-later
// The AVX2 form of the kernels, for x86-64 processors that have it (chosen at run time): four channels side
// by side, and the SSE2 loops recompiled with VEX encodings for the rest. Only the functions of this file
// are compiled for AVX2, through their target attribute, so nothing here can leak into the other forms.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <type_traits>

#include "conversion/KernelTables.h"
#include "conversion/PhaseMajorKernel.h"
#include "conversion/SampleConversion.h"

namespace {

#define LANE_TARGET __attribute__((target("avx2")))
#include "conversion/LaneKernels.h"
#include "conversion/Sse2Lanes.h"

struct Avx2Ops {
    using Vector = __m256d;
    static constexpr DWORD kWidth = 4;
    using Narrower = Sse2Lanes;

    static LANE_TARGET Vector Load(const double* p) { return _mm256_loadu_pd(p); }
    static LANE_TARGET void Store(double* p, Vector v) { _mm256_storeu_pd(p, v); }
    static LANE_TARGET Vector Broadcast(double x) { return _mm256_set1_pd(x); }
    static LANE_TARGET Vector Add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    static LANE_TARGET Vector Mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    static LANE_TARGET Vector Zero() { return _mm256_setzero_pd(); }
    static LANE_TARGET void StoreFloats(float* p, Vector v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
};

#undef LANE_TARGET

} // namespace

const ConversionKernels kAvx2Kernels =
    Sse2KernelTable(SimdPath::Avx2, "avx2", InterpolateFrames<VectorLanes<Avx2Ops>>);

#endif
