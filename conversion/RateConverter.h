// SPDX-License-Identifier: LGPL-2.1-or-later
// Changes the sample rate and the sample width of interleaved integer PCM (8-bit unsigned, 16- or 24-bit
// signed), keeping the channel count. Works block by block in single precision: resampling runs the 8-tap
// InterpolationKernel (512 phases, linear interpolation between them) over each channel; when only the width
// differs, samples go straight from one width to the other through floats. Streaming: the source frames the
// kernel still needs (never more than 7) and the fractional read position carry from one call to the next.
// The inner loops are the fastest form of ConversionKernels that the processor has, each giving the bytes
// that InterpolateChannel and the plain sample conversions give. Allocates nothing after construction. One
// thread at a time.
#pragma once

#include "conversion/ConversionKernels.h"
#include "platform/audio.h"

class RateConverter {
public:
    static constexpr DWORD kBlockFrames = 256;      // new source frames per block; the last takes up to 511
    static constexpr DWORD kMaxChannels = 8;        // the working areas hold blocks of up to 8 channels
    static constexpr DWORD kHistoryFrames = 7;      // source frames before the newest one under the kernel
    static constexpr DWORD kUnbounded = 0xFFFFFFFF; // EstimateOutputSize when the bound does not fit 32 bits

    RateConverter() = default;
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Takes the channel count, the width and the rate of each side; starts a run (position 0, nothing
    // carried). Returns 0, or -1 when the channel counts differ or are 0 or above kMaxChannels, a width is
    // not 8, 16 or 24 bits, or a rate is 0 Hz; the converter is then left as it was.
    int Init(const WAVEFORMATEX* source, const WAVEFORMATEX* target);

    // Upper bound of the bytes that Process produces for `length` source bytes:
    // (outBits x outRate) / (inBits x inRate) x length, truncated, plus 1024; kUnbounded when that does not
    // fit 32 bits.
    DWORD EstimateOutputSize(DWORD length) const;

    // Converts the whole source frames of `length` bytes into `target`, which must hold
    // EstimateOutputSize(length) bytes. On return *produced holds the bytes written and *consumed the source
    // bytes taken: whole frames only, and fewer than all of them only when the output of all would not fit
    // a 32-bit count. When neither the rate nor the width differs, copies min(length, *produced on entry)
    // bytes. Returns 0.
    int Process(const BYTE* source, DWORD length, BYTE* target, DWORD* produced, DWORD* consumed);

    // Ends the run: drops the carried frames and the position; nothing differs until the next Init.
    void Reset();

    // Source frames kept for the next call (at most kHistoryFrames).
    DWORD CarriedFrames() const { return carryFrames; }

private:
    static constexpr DWORD kCarryBytes = 8192;
    static constexpr DWORD kWorkingBytes = 40960;
    static constexpr DWORD kFloatArea = 8192; // samples in each float area
    static constexpr DWORD kWorkingFrames = 2 * kBlockFrames - 1 + kHistoryFrames; // the most in one block

    DWORD SourceFrameBytes() const { return DWORD{channels} * inBits / 8; }
    DWORD TargetFrameBytes() const { return DWORD{channels} * outBits / 8; }
    double SizeFactor() const; // target bytes per source byte
    DWORD LongestInput(DWORD length) const;
    DWORD ResampleBlock(const BYTE* source, DWORD frames, BYTE* target);
    DWORD ConvertWidth(const BYTE* source, DWORD frames, BYTE* target);
    void ToFloat(const BYTE* source, float* target, DWORD samples) const;
    void FromFloat(const float* source, BYTE* target, DWORD samples) const;

    const ConversionKernels* kernels = &ActiveKernels();

    WORD channels = 0;
    WORD inBits = 0;
    DWORD inRate = 0; // Hz
    WORD outBits = 0;
    DWORD outRate = 0; // Hz
    // Source time of the next output, in frames, relative to the first frame of the next block's working
    // data, less the 7 frames of history; in [0, 1) between calls except when down-sampling by more than 7,
    // where it may count whole frames still to be skipped.
    double position = 0;
    float ratio = 0; // outRate / inRate
    float step = 0;  // source frames per output frame
    bool rateDiffers = false;
    bool widthDiffers = false;
    DWORD carryFrames = 0;
    BYTE carry[kCarryBytes] = {};       // the kept source frames, in source format
    BYTE working[kWorkingBytes] = {};   // a block's source frames: the carried ones, then the new ones
    float inputFloats[kFloatArea] = {}; // the working frames as floats
    double inputDoubles[kWorkingFrames * kMaxChannels] = {}; // the same, widened once for the kernel
    float outputFloats[kFloatArea] = {};                     // one pass of output frames
};

// Resamples one channel: outputs `first` onwards of a block, at most `room` of them, while the source frame
// under the output exists. `x` holds `frames` working frames of `stride` samples; output i lies at source
// time h0 + i x step (recomputed from h0 for every output, so no error accumulates) and weights frame
// floor(h) - t by the kernel at distance t + (h - floor(h)). Writes every `stride`-th float of `out`; stores
// the time of the first output not produced in *next and returns the count.
DWORD InterpolateChannel(const float* x, DWORD frames, DWORD stride, double h0, float step, DWORD first,
                         DWORD room, float* out, double* next);
