// SPDX-License-Identifier: LGPL-2.1-or-later
// MDCT as a folded DCT-IV, the DCT-IV as an N/2-point complex FFT between two rotations.
#include "wmruntime/wma/Mdct.h"

#include <cassert>

#include "wmruntime/wma/DeterministicMath.h"

namespace wmruntime::wma {

Mdct::Mdct(int coefficients) : n(coefficients) {
    assert(n >= 16 && (n & (n - 1)) == 0 && "a power of two");
    const int points = n / 2;
    preTwiddle.resize(static_cast<size_t>(points));
    postTwiddle.resize(static_cast<size_t>(points));
    for (int m = 0; m < points; ++m) {
        const double pre = -kPi * m / n;
        const double post = -kPi * (4 * m + 1) / (4.0 * n);
        preTwiddle[static_cast<size_t>(m)] = {static_cast<float>(Cosine(pre)), static_cast<float>(Sine(pre))};
        postTwiddle[static_cast<size_t>(m)] = {static_cast<float>(Cosine(post)), static_cast<float>(Sine(post))};
    }
    fftTwiddle.resize(static_cast<size_t>(points / 2));
    for (int j = 0; j < points / 2; ++j) {
        const double angle = -2 * kPi * j / points;
        fftTwiddle[static_cast<size_t>(j)] = {static_cast<float>(Cosine(angle)),
                                              static_cast<float>(Sine(angle))};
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

void Mdct::Fft(std::complex<float>* data) const {
    const int points = n / 2;
    for (int i = 0; i < points; ++i) {
        const int j = bitReversed[static_cast<size_t>(i)];
        if (j > i) {
            std::swap(data[i], data[j]);
        }
    }
    for (int size = 2; size <= points; size *= 2) {
        const int half = size / 2;
        const int stride = points / size;
        for (int start = 0; start < points; start += size) {
            for (int k = 0; k < half; ++k) {
                const std::complex<float> w = fftTwiddle[static_cast<size_t>(k * stride)];
                const std::complex<float> a = data[start + k];
                const std::complex<float> b = data[start + k + half];
                // Written out, so that no library complex multiply (which may check for infinities or
                // fuse operations) decides the rounding.
                const float re = b.real() * w.real() - b.imag() * w.imag();
                const float im = b.real() * w.imag() + b.imag() * w.real();
                data[start + k] = {a.real() + re, a.imag() + im};
                data[start + k + half] = {a.real() - re, a.imag() - im};
            }
        }
    }
}

void Mdct::Forward(const float* x, float* output, std::vector<std::complex<float>>* scratch) const {
    const int half = n / 2;
    std::vector<float> folded(static_cast<size_t>(n));
    // With the input as quarters a b c d, the MDCT is the DCT-IV of (-c reversed - d, a - b reversed).
    for (int i = 0; i < half; ++i) {
        folded[static_cast<size_t>(i)] = -x[3 * half - 1 - i] - x[3 * half + i];
        folded[static_cast<size_t>(half + i)] = x[i] - x[n - 1 - i];
    }
    scratch->resize(static_cast<size_t>(half));
    std::complex<float>* z = scratch->data();
    for (int m = 0; m < half; ++m) {
        const float re = folded[static_cast<size_t>(2 * m)];
        const float im = folded[static_cast<size_t>(n - 1 - 2 * m)];
        const std::complex<float> w = preTwiddle[static_cast<size_t>(m)];
        z[m] = {re * w.real() - im * w.imag(), re * w.imag() + im * w.real()};
    }
    Fft(z);
    for (int p = 0; p < half; ++p) {
        const std::complex<float> w = postTwiddle[static_cast<size_t>(p)];
        const float re = z[p].real() * w.real() - z[p].imag() * w.imag();
        const float im = z[p].real() * w.imag() + z[p].imag() * w.real();
        output[2 * p] = re;
        output[n - 1 - 2 * p] = -im;
    }
}

} // namespace wmruntime::wma
