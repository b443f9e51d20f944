// SPDX-License-Identifier: LGPL-2.1-or-later
// MDCT as a folded DCT-IV, the DCT-IV as an N/2-point complex FFT between two rotations.
#include "wmruntime/wma/Mdct.h"

#include <cassert>
#include <cstddef>

#include "wmruntime/wma/DeterministicMath.h"

namespace wmruntime::wma {

namespace {

void AddRotation(double angle, std::vector<float>* cosines, std::vector<float>* sines) {
    cosines->push_back(static_cast<float>(Cosine(angle)));
    sines->push_back(static_cast<float>(Sine(angle)));
}

} // namespace

Mdct::Mdct(int coefficients) : n(coefficients) {
    assert(n >= 16 && (n & (n - 1)) == 0 && "a power of two");
    const int points = n / 2;
    for (int m = 0; m < points; ++m) {
        AddRotation(-kPi * m / n, &preTwiddle.cosines, &preTwiddle.sines);
        AddRotation(-kPi * (4 * m + 1) / (4.0 * n), &postTwiddle.cosines, &postTwiddle.sines);
    }
    // A pass of size s takes every (points / s)th root of the whole transform's, so each angle is the one
    // that root has: -2 pi j / points.
    for (int size = 2; size <= points; size *= 2) {
        const int stride = points / size;
        for (int k = 0; k < size / 2; ++k) {
            AddRotation(-2 * kPi * (k * stride) / points, &fftTwiddle.cosines, &fftTwiddle.sines);
        }
    }
    int bits = 0;
    while ((1 << bits) < points) {
        ++bits;
    }
    bitReversed.resize(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) {
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        bitReversed[static_cast<size_t>(i)] = reversed;
    }
}

void Mdct::Fft(float* __restrict re, float* __restrict im) const {
    const int points = n / 2;
    const float* cosines = fftTwiddle.cosines.data();
    const float* sines = fftTwiddle.sines.data();
    for (int size = 2; size <= points; size *= 2) {
        const int half = size / 2;
        for (int start = 0; start < points; start += size) {
            float* __restrict aRe = re + start;
            float* __restrict aIm = im + start;
            float* __restrict bRe = re + start + half;
            float* __restrict bIm = im + start + half;
            for (int k = 0; k < half; ++k) {
                const float wRe = cosines[k];
                const float wIm = sines[k];
                const float rotatedRe = bRe[k] * wRe - bIm[k] * wIm;
                const float rotatedIm = bRe[k] * wIm + bIm[k] * wRe;
                const float keptRe = aRe[k];
                const float keptIm = aIm[k];
                aRe[k] = keptRe + rotatedRe;
                aIm[k] = keptIm + rotatedIm;
                bRe[k] = keptRe - rotatedRe;
                bIm[k] = keptIm - rotatedIm;
            }
        }
        cosines += half;
        sines += half;
    }
}

void Mdct::Forward(const float* x, float* output, std::vector<float>* scratch) const {
    const int half = n / 2;
    scratch->resize(2 * static_cast<size_t>(n));
    float* folded = scratch->data();
    float* re = folded + n;
    float* im = re + half;
    // With the input as quarters a b c d, the MDCT is the DCT-IV of (-c reversed - d, a - b reversed).
    for (int i = 0; i < half; ++i) {
        folded[i] = -x[3 * half - 1 - i] - x[3 * half + i];
        folded[half + i] = x[i] - x[n - 1 - i];
    }
    // Rotated into the FFT's input in bit-reversed order, which its passes expect.
    for (int m = 0; m < half; ++m) {
        const float foldedRe = folded[2 * m];
        const float foldedIm = folded[n - 1 - 2 * m];
        const float wRe = preTwiddle.cosines[static_cast<size_t>(m)];
        const float wIm = preTwiddle.sines[static_cast<size_t>(m)];
        const int at = bitReversed[static_cast<size_t>(m)];
        re[at] = foldedRe * wRe - foldedIm * wIm;
        im[at] = foldedRe * wIm + foldedIm * wRe;
    }
    Fft(re, im);
    for (int p = 0; p < half; ++p) {
        const float wRe = postTwiddle.cosines[static_cast<size_t>(p)];
        const float wIm = postTwiddle.sines[static_cast<size_t>(p)];
        output[2 * p] = re[p] * wRe - im[p] * wIm;
        output[n - 1 - 2 * p] = -(re[p] * wIm + im[p] * wRe);
    }
}

} // namespace wmruntime::wma
