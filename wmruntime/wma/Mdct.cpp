// SPDX-License-Identifier: LGPL-2.1-or-later
// MDCT as a folded DCT-IV, the DCT-IV as an N/2-point complex FFT between two rotations.
#include "wmruntime/wma/Mdct.h"

#include <cassert>
#include <cstddef>
#include <map>
#include <mutex>

#include "wmruntime/wma/DeterministicMath.h"

namespace wmruntime::wma {

namespace {

void AddRotation(double angle, std::vector<float>* cosines, std::vector<float>* sines) {
    cosines->push_back(static_cast<float>(Cosine(angle)));
    sines->push_back(static_cast<float>(Sine(angle)));
}

} // namespace

Mdct::Mdct(int coefficients) : n(coefficients), tables(SharedTables(coefficients)) {}

std::shared_ptr<const Mdct::Tables> Mdct::MakeTables(int n) {
    assert(n >= 16 && (n & (n - 1)) == 0 && "a power of two");
    const std::shared_ptr<Tables> made = std::make_shared<Tables>();
    const int points = n / 2;
    for (int m = 0; m < points; ++m) {
        AddRotation(-kPi * m / n, &made->preTwiddle.cosines, &made->preTwiddle.sines);
        AddRotation(-kPi * (4 * m + 1) / (4.0 * n), &made->postTwiddle.cosines, &made->postTwiddle.sines);
    }
    // A pass of size s takes every (points / s)th root of the whole transform's, so each angle is the one
    // that root has: -2 pi j / points.
    for (int size = 2; size <= points; size *= 2) {
        const int stride = points / size;
        for (int k = 0; k < size / 2; ++k) {
            AddRotation(-2 * kPi * (k * stride) / points, &made->fftTwiddle.cosines, &made->fftTwiddle.sines);
        }
    }
    int bits = 0;
    while ((1 << bits) < points) {
        ++bits;
    }
    made->bitReversed.resize(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) {
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        made->bitReversed[static_cast<size_t>(i)] = reversed;
    }
    return made;
}

// An encoder context of each thread has transforms of every block length, and their tables cost more to
// make than many blocks cost to transform.
std::shared_ptr<const Mdct::Tables> Mdct::SharedTables(int n) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const Tables>> made;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<const Tables>& tables = made[n];
    if (!tables) {
        tables = MakeTables(n);
    }
    return tables;
}

const std::vector<float>& Mdct::SineWindow(int n) {
    static std::mutex lock;
    static std::map<int, std::vector<float>> made;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = made.find(n);
    if (found != made.end()) {
        return found->second;
    }
    std::vector<float> window(2 * static_cast<size_t>(n));
    for (int i = 0; i < 2 * n; ++i) {
        window[static_cast<size_t>(i)] = static_cast<float>(Sine(kPi * (i + 0.5) / (2.0 * n)));
    }
    return made.emplace(n, std::move(window)).first->second;
}

void Mdct::Fft(float* __restrict re, float* __restrict im) const {
    const int points = n / 2;
    const float* cosines = tables->fftTwiddle.cosines.data();
    const float* sines = tables->fftTwiddle.sines.data();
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
    const Tables& t = *tables;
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
        const float wRe = t.preTwiddle.cosines[static_cast<size_t>(m)];
        const float wIm = t.preTwiddle.sines[static_cast<size_t>(m)];
        const int at = t.bitReversed[static_cast<size_t>(m)];
        re[at] = foldedRe * wRe - foldedIm * wIm;
        im[at] = foldedRe * wIm + foldedIm * wRe;
    }
    Fft(re, im);
    for (int p = 0; p < half; ++p) {
        const float wRe = t.postTwiddle.cosines[static_cast<size_t>(p)];
        const float wIm = t.postTwiddle.sines[static_cast<size_t>(p)];
        output[2 * p] = re[p] * wRe - im[p] * wIm;
        output[n - 1 - 2 * p] = -(re[p] * wIm + im[p] * wRe);
    }
}

} // namespace wmruntime::wma
