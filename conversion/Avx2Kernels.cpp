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

struct Avx2Lanes {
    static constexpr DWORD kWidth = 4;
    using Narrower = Sse2Lanes;

    static LANE_TARGET void Coefficients(const KernelPhase& phase, double f, double* c) {
        const __m256d fraction = _mm256_set1_pd(f);
        for (int m = 0; m < kKernelTaps; m += 4) {
            const __m256d slope = _mm256_mul_pd(_mm256_loadu_pd(phase.slope + m), fraction);
            _mm256_storeu_pd(c + m, _mm256_add_pd(_mm256_loadu_pd(phase.value + m), slope));
        }
    }
    static LANE_TARGET void Products(const double* c, const double* frame, double* p) {
        for (int m = 0; m < kKernelTaps; m += 4) {
            _mm256_storeu_pd(p + m, _mm256_mul_pd(_mm256_loadu_pd(c + m), _mm256_loadu_pd(frame + m)));
        }
    }
    template <int N>
    static LANE_TARGET void Sum(const double (*c)[kKernelTaps], const double* const* oldest, DWORD channel,
                                DWORD channels, float* out) {
        __m256d sum[N];
#pragma GCC unroll 4
        for (int b = 0; b < N; ++b) {
            sum[b] = _mm256_setzero_pd();
        }
#pragma GCC unroll 8
        for (int m = kKernelTaps - 1; m >= 0; --m) {
#pragma GCC unroll 4
            for (int b = 0; b < N; ++b) {
                const __m256d samples = _mm256_loadu_pd(oldest[b] + m * channels + channel);
                sum[b] = _mm256_add_pd(sum[b], _mm256_mul_pd(_mm256_broadcast_sd(&c[b][m]), samples));
            }
        }
#pragma GCC unroll 4
        for (int b = 0; b < N; ++b) {
            _mm_storeu_ps(out + b * channels + channel, _mm256_cvtpd_ps(sum[b]));
        }
    }
};

#undef LANE_TARGET

} // namespace

const ConversionKernels kAvx2Kernels = {
    SimdPath::Avx2,
    "avx2",
    InterpolateFrames<Avx2Lanes>,
    WidenFloats,
    {Sse2Pcm8ToFloat, Sse2Pcm16ToFloat, Sse2Pcm24ToFloat},
    {Sse2FloatToPcm8, Sse2FloatToPcm16, Sse2FloatToPcm24},
    {Sse2StereoToMono8, Sse2StereoToMono16, Sse2StereoToMono24},
    {Sse2MonoToStereo8, Sse2MonoToStereo16, Sse2MonoToStereo24},
};

#endif
