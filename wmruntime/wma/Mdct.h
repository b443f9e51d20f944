// SPDX-License-Identifier: LGPL-2.1-or-later
// The forward modified discrete cosine transform of one block length, through a complex FFT of a quarter of
// its input length: X[k] = sum over n < 2N of x[n] cos(pi/N (n + 1/2 + N/2)(k + 1/2)), unnormalised, the
// transform whose inverse the format's decoders run. Plain C++ in a fixed order of operations, so every
// target computes the same bits. Const after construction: one instance serves every thread.
#pragma once

#include <complex>
#include <vector>

namespace wmruntime::wma {

class Mdct {
public:
    // coefficients: N, a power of two of at least 16.
    explicit Mdct(int coefficients);

    // input: 2N windowed samples; output: N coefficients. scratch is resized as needed and reused, so a
    // caller that keeps it allocates nothing after the first call.
    void Forward(const float* input, float* output, std::vector<std::complex<float>>* scratch) const;

    int Coefficients() const { return n; }

private:
    void Fft(std::complex<float>* data) const;

    int n;
    std::vector<std::complex<float>> preTwiddle;  // exp(-i pi m / N), per complex point
    std::vector<std::complex<float>> postTwiddle; // exp(-i pi (4p + 1) / 4N)
    std::vector<std::complex<float>> fftTwiddle;  // exp(-2 pi i j / (N/2)), j < N/4
    std::vector<int> bitReversed;
};

} // namespace wmruntime::wma
