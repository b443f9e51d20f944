// SPDX-License-Identifier: LGPL-2.1-or-later
// How much quantisation noise each band of a block can hide: the psychoacoustic model of the WMA encoder.
// It says what noise is allowed where; the rate loop decides how to spend the bits, the bitstream writer only
// writes.
//
// Spectra are in the scale of an orthonormal MDCT of samples in [-1, 1]: for a block of N coefficients (a
// window of 2N samples w[n]), X[k] = sqrt(2/N) * sum over n of w[n] x[n] cos(pi/N (n + 1/2 + N/2)(k + 1/2)).
// Noise energies are in the same scale: the sum over a band's coefficients of the squared coding error.
//
// The model keeps no state: what carries from one block to the next (temporal masking) is the BlockMask a
// call returns, which the caller hands to the next call for the same channel. A BlockMask depends on its own
// block's spectrum and the one before it only, so an encoder primed with the frame before a segment reaches
// the state a whole-stream encode has there. Thread-safe: const after construction.
#pragma once

#include <array>

namespace wmruntime::wma {

// What one block leaves for the next: its masking on the model's own frequency grid, which does not depend
// on the block's length, so blocks of different lengths follow each other. Opaque to callers.
struct BlockMask {
    static constexpr int kGridBands = 32;
    std::array<float, kGridBands> energy{}; // the model's own quantities on its grid
    float seconds = 0;                      // the block's duration
    bool valid = false;                     // false: no block before (a stream's start)
};

class MaskingModel {
public:
    // sampleRate: the stream's, in Hz.
    explicit MaskingModel(int sampleRate);

    // spectrum: blockLength coefficients of one channel's block. bandEdges: bandCount + 1 ascending
    // coefficient indices, the first 0 and the last at most blockLength. previous: what the call for the
    // block before in the same channel returned (a default BlockMask at the stream's start).
    // Fills noisePerBand[b] with the noise energy that stays inaudible in [bandEdges[b], bandEdges[b + 1]).
    // Returns this block's BlockMask, for the next call.
    BlockMask Mask(const float* spectrum, int blockLength, const BlockMask& previous, const int* bandEdges,
                   int bandCount, float* noisePerBand) const;

private:
    int sampleRate;
};

} // namespace wmruntime::wma
