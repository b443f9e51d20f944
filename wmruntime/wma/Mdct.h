// SPDX-License-Identifier: LGPL-2.1-or-later
// The forward modified discrete cosine transform of one block length, through a complex FFT of a quarter of
// its input length: X[k] = sum over n < 2N of x[n] cos(pi/N (n + 1/2 + N/2)(k + 1/2)), unnormalised, the
// transform whose inverse the format's decoders run. Plain C++ in a fixed order of operations, each product
// and sum rounded on its own, so every target computes the same bits whether or not the compiler runs the
// independent butterflies side by side in vector registers. Const after construction: one instance serves
// every thread, and every instance of a length shares its tables, which are made once per process.
#pragma once

#include <memory>
#include <vector>

namespace wmruntime::wma {

class Mdct {
public:
    // coefficients: N, a power of two of at least 16.
    explicit Mdct(int coefficients);

    // input: 2N windowed samples; output: N coefficients. scratch is resized as needed and reused, so a
    // caller that keeps it allocates nothing after the first call.
    void Forward(const float* input, float* output, std::vector<float>* scratch) const;

    int Coefficients() const { return n; }

    // The decoders' sine window of a block of N coefficients, sin(pi (i + 1/2) / 2N) over its 2N samples;
    // made once per process. Throws std::bad_alloc.
    static const std::vector<float>& SineWindow(int coefficients);

private:
    // The radix-2 passes over N/2 points in bit-reversed order, real and imaginary parts apart.
    void Fft(float* real, float* imaginary) const;

    struct Rotations {
        std::vector<float> cosines;
        std::vector<float> sines;
    };
    struct Tables {
        Rotations preTwiddle;  // exp(-i pi m / N), per complex point
        Rotations postTwiddle; // exp(-i pi (4p + 1) / 4N)
        Rotations fftTwiddle;  // per pass of size s, exp(-2 pi i k / s) for k < s/2, the passes one after another
        std::vector<int> bitReversed;
    };
    static std::shared_ptr<const Tables> MakeTables(int n);
    static std::shared_ptr<const Tables> SharedTables(int n);

    int n;
    std::shared_ptr<const Tables> tables;
};

} // namespace wmruntime::wma
