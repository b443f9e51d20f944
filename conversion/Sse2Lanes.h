// SPDX-License-Identifier: LGPL-2.1-or-later
// The SSE2 lane policy, the SSE2 sample-width loops and channel steps, shared by the SSE2 and the AVX2 kernel
// files (the latter compiles them with VEX encodings). Included like LaneKernels.h, inside the file's
// anonymous namespace after <emmintrin.h> and conversion/SampleConversion.h; the scalar functions of
// SampleConversion.h finish what is left after the last whole vector.

struct Sse2Ops {
    using Vector = __m128d;
    static constexpr DWORD kWidth = 2;
    using Narrower = ScalarLanes;

    static LANE_TARGET Vector Load(const double* p) { return _mm_loadu_pd(p); }
    static LANE_TARGET void Store(double* p, Vector v) { _mm_storeu_pd(p, v); }
    static LANE_TARGET Vector Broadcast(double x) { return _mm_set1_pd(x); }
    static LANE_TARGET Vector Add(Vector a, Vector b) { return _mm_add_pd(a, b); }
    static LANE_TARGET Vector Mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
    static LANE_TARGET Vector Zero() { return _mm_setzero_pd(); }
    static LANE_TARGET void StoreFloats(float* p, Vector v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
    }
};

using Sse2Lanes = VectorLanes<Sse2Ops>;

LANE_TARGET void Sse2WidenFloats(const float* source, double* target, DWORD count) {
    DWORD i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 floats = _mm_loadu_ps(source + i);
        _mm_storeu_pd(target + i, _mm_cvtps_pd(floats));
        _mm_storeu_pd(target + i + 2, _mm_cvtps_pd(_mm_movehl_ps(floats, floats)));
    }
    WidenFloats(source + i, target + i, count - i);
}

// Into float: every conversion is exact, and a multiplication by the power of two equals the reference's
// division.

LANE_TARGET void Sse2Pcm8ToFloat(const BYTE* source, float* target, DWORD count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(128);
    const __m128 scale = _mm_set1_ps(1.0f / 128);
    DWORD i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i words[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), offset),
                                  _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), offset)};
        for (int w = 0; w < 2; ++w) {
            const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(words[w], words[w]), 16);
            const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(words[w], words[w]), 16);
            _mm_storeu_ps(target + i + 8 * w, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
            _mm_storeu_ps(target + i + 8 * w + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
        }
    }
    Pcm8ToFloat(source + i, target + i, count - i, 1);
}

LANE_TARGET void Sse2Pcm16ToFloat(const BYTE* source, float* target, DWORD count) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768);
    DWORD i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16);
        _mm_storeu_ps(target + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(target + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
    Pcm16ToFloat(source + 2 * i, target + i, count - i, 1);
}

// Four 24-bit samples from one 16-byte load, so 4 bytes past them must be readable: each sample's three
// bytes at the top of its 32-bit lane, so the sign comes with them.
LANE_TARGET __m128i Sse2Load24(const BYTE* source) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    return _mm_slli_epi32(_mm_unpacklo_epi64(first, second), 8);
}

// The low three bytes of four 32-bit lanes to 12 bytes through one 16-byte store, so 4 bytes past them
// must be writable; what follows writes them again.
LANE_TARGET void Sse2Store24(__m128i v, BYTE* target) {
    const __m128i low24 = _mm_set1_epi64x(0xFFFFFF), next24 = _mm_set1_epi64x(0xFFFFFF000000);
    const __m128i first48 = _mm_set_epi32(0, 0, 0xFFFF, -1), second48 = _mm_set_epi32(0, -1, 0xFFFF0000, 0);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(v, low24), _mm_and_si128(_mm_srli_epi64(v, 8), next24));
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(pairs, first48), _mm_and_si128(_mm_srli_si128(pairs, 2), second48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), packed);
}

// Four samples at a time while two more follow them, so that the load stays inside the source.
LANE_TARGET void Sse2Pcm24ToFloat(const BYTE* source, float* target, DWORD count) {
    const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
    DWORD i = 0;
    for (; i + 6 <= count; i += 4) {
        _mm_storeu_ps(target + i, _mm_mul_ps(_mm_cvtepi32_ps(Sse2Load24(source + 3 * i)), scale));
    }
    Pcm24ToFloat(source + 3 * i, target + i, count - i, 1);
}

// Out of float: clamped, then truncated toward zero. min and max give the reference's comparisons for
// every number; the converters never see a NaN.

LANE_TARGET __m128i Sse2Truncate(const float* source, __m128 scale, __m128 lowest, __m128 highest) {
    const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(source), scale);
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(scaled, lowest), highest));
}

LANE_TARGET void Sse2FloatToPcm8(const float* source, BYTE* target, DWORD count) {
    const __m128 scale = _mm_set1_ps(128.0f), lowest = _mm_set1_ps(-128.0f), highest = _mm_set1_ps(127.0f);
    const __m128i offset = _mm_set1_epi16(128);
    DWORD i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i words[2];
        for (int w = 0; w < 2; ++w) {
            const __m128i low = Sse2Truncate(source + i + 8 * w, scale, lowest, highest);
            const __m128i high = Sse2Truncate(source + i + 8 * w + 4, scale, lowest, highest);
            words[w] = _mm_add_epi16(_mm_packs_epi32(low, high), offset);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(words[0], words[1]));
    }
    FloatToPcm8(source + i, target + i, count - i, 1);
}

LANE_TARGET void Sse2FloatToPcm16(const float* source, BYTE* target, DWORD count) {
    const __m128 scale = _mm_set1_ps(32768.0f), lowest = _mm_set1_ps(-32768.0f),
                 highest = _mm_set1_ps(32767.0f);
    DWORD i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = Sse2Truncate(source + i, scale, lowest, highest);
        const __m128i high = Sse2Truncate(source + i + 4, scale, lowest, highest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * i), _mm_packs_epi32(low, high));
    }
    FloatToPcm16(source + i, target + 2 * i, count - i, 1);
}

// Four samples at a time while two more follow them, so that the store stays inside the target.
LANE_TARGET void Sse2FloatToPcm24(const float* source, BYTE* target, DWORD count) {
    const __m128 scale = _mm_set1_ps(2147483648.0f), lowest = _mm_set1_ps(-1.0f), highest = _mm_set1_ps(1.0f);
    DWORD i = 0;
    for (; i + 6 <= count; i += 4) {
        // +1.0 gives 2^31, which the conversion turns into 0x80000000; flipping every bit of exactly those
        // lanes gives the reference's limit 0x7FFFFFFF.
        const __m128 scaled =
            _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), lowest), highest), scale);
        const __m128i v =
            _mm_xor_si128(_mm_cvttps_epi32(scaled), _mm_castps_si128(_mm_cmpge_ps(scaled, scale)));
        // Bits 8 to 31 of each lane.
        Sse2Store24(_mm_srli_epi32(v, 8), target + 3 * i);
    }
    FloatToPcm24(source + i, target + 3 * i, count - i, 1);
}

// The channel steps, 16 output bytes at a time; the scalar forms finish each.

// (right >> 1) + (left >> 1) on the bytes: each 16-bit lane holds one frame, left in its low byte.
LANE_TARGET void Sse2StereoToMono8(const BYTE* source, BYTE* target, DWORD count) {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF), halfMask = _mm_set1_epi8(0x7F);
    DWORD i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i sums[2];
        for (int v = 0; v < 2; ++v) {
            const __m128i frames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i + 16 * v));
            const __m128i halves = _mm_and_si128(_mm_srli_epi16(frames, 1), halfMask);
            sums[v] = _mm_add_epi16(_mm_and_si128(halves, lowBytes), _mm_srli_epi16(halves, 8));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(sums[0], sums[1]));
    }
    kScalarKernels.stereoToMono[0](source + 2 * i, target + i, count - i);
}

// Division by 2 truncated toward zero: add 1 to negative values before the arithmetic shift.
LANE_TARGET __m128i Sse2HalfTowardZero(__m128i v) {
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_srli_epi32(v, 31)), 1);
}

// right / 2 + left / 2: each 32-bit lane holds one frame, left in its low half.
LANE_TARGET void Sse2StereoToMono16(const BYTE* source, BYTE* target, DWORD count) {
    DWORD i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i sums[2];
        for (int v = 0; v < 2; ++v) {
            const __m128i frames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i + 16 * v));
            const __m128i right = _mm_srai_epi32(frames, 16);
            const __m128i left = _mm_srai_epi32(_mm_slli_epi32(frames, 16), 16);
            sums[v] = _mm_add_epi32(Sse2HalfTowardZero(right), Sse2HalfTowardZero(left));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * i), _mm_packs_epi32(sums[0], sums[1]));
    }
    kScalarKernels.stereoToMono[1](source + 4 * i, target + 2 * i, count - i);
}

// The reference's mean through floats is exact here: left + right has at most 25 significant bits, halving
// keeps them, and a float holds every such value below 2^24 in magnitude, which is all of them. Written
// back at 24 bits it is therefore (left + right) >> 1, rounded toward minus infinity by the shift.
LANE_TARGET void Sse2StereoToMono24(const BYTE* source, BYTE* target, DWORD count) {
    DWORD i = 0;
    for (; i + 6 <= count; i += 4) {
        const __m128 first = _mm_castsi128_ps(_mm_srai_epi32(Sse2Load24(source + 6 * i), 8));
        const __m128 second = _mm_castsi128_ps(_mm_srai_epi32(Sse2Load24(source + 6 * i + 12), 8));
        const __m128i left = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i right = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        Sse2Store24(_mm_srai_epi32(_mm_add_epi32(left, right), 1), target + 3 * i);
    }
    kScalarKernels.stereoToMono[2](source + 6 * i, target + 3 * i, count - i);
}

LANE_TARGET void Sse2MonoToStereo8(const BYTE* source, BYTE* target, DWORD count) {
    DWORD i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * i), _mm_unpacklo_epi8(samples, samples));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * i + 16),
                         _mm_unpackhi_epi8(samples, samples));
    }
    kScalarKernels.monoToStereo[0](source + i, target + 2 * i, count - i);
}

LANE_TARGET void Sse2MonoToStereo16(const BYTE* source, BYTE* target, DWORD count) {
    DWORD i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i), _mm_unpacklo_epi16(samples, samples));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i + 16),
                         _mm_unpackhi_epi16(samples, samples));
    }
    kScalarKernels.monoToStereo[1](source + 2 * i, target + 4 * i, count - i);
}

// Four samples to four frames while two more samples follow, so that the load stays inside the source and
// the stores inside the target.
LANE_TARGET void Sse2MonoToStereo24(const BYTE* source, BYTE* target, DWORD count) {
    DWORD i = 0;
    for (; i + 6 <= count; i += 4) {
        const __m128i samples = _mm_srli_epi32(Sse2Load24(source + 3 * i), 8);
        Sse2Store24(_mm_unpacklo_epi32(samples, samples), target + 6 * i);
        Sse2Store24(_mm_unpackhi_epi32(samples, samples), target + 6 * i + 12);
    }
    kScalarKernels.monoToStereo[2](source + 3 * i, target + 6 * i, count - i);
}

// A kernel table of the SSE2 loops around the given interpolation.
constexpr ConversionKernels Sse2KernelTable(SimdPath path, const char* name,
                                            decltype(ConversionKernels::interpolate) interpolate) {
    return {path,
            name,
            interpolate,
            Sse2WidenFloats,
            {Sse2Pcm8ToFloat, Sse2Pcm16ToFloat, Sse2Pcm24ToFloat},
            {Sse2FloatToPcm8, Sse2FloatToPcm16, Sse2FloatToPcm24},
            {Sse2StereoToMono8, Sse2StereoToMono16, Sse2StereoToMono24},
            {Sse2MonoToStereo8, Sse2MonoToStereo16, Sse2MonoToStereo24}};
}
