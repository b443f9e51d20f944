// SPDX-License-Identifier: LGPL-2.1-or-later
// The converters' inner loops behind one table of function pointers per instruction set: a portable scalar
// form and, on x86, SSE2 (both targets' baseline) and AVX2 (x86-64, where the processor has it). Every form
// gives the very same bytes: each output's sum is taken in the reference's order (vector lanes run across
// channels, never across the taps of one sum), with no fused multiply-add. Chosen once per process; the
// environment variable SCRIVANE_SIMD (scalar, sse2 or avx2) asks for one form, so that every form can be
// tested on any machine that has it; a form that the build or the processor lacks falls back to the best
// one below it, and any other value is ignored. Any thread may call the kernels.
#pragma once

#include "platform/audio.h"

enum class SimdPath { Scalar, Sse2, Avx2 };

struct ConversionKernels {
    SimdPath path;
    const char* name; // as SCRIVANE_SIMD spells it

    // Resamples every channel of one block: for each channel, the outputs that InterpolateChannel gives.
    // `x` holds `frames` working frames of `channels` interleaved samples; outputs go to `out`, interleaved,
    // `channels` floats per frame. h0 is at least kHistoryFrames. Returns the frames written.
    DWORD(*interpolate)
    (const double* x, DWORD frames, DWORD channels, double h0, float step, DWORD first, DWORD room,
     float* out, double* next);
    // Exact widening of `count` floats.
    void (*widen)(const float* source, double* target, DWORD count);
    // The rules of SampleConversion.h with a stride of 1, indexed by bytes per sample - 1 (8, 16, 24 bits).
    void (*toFloat[3])(const BYTE* source, float* target, DWORD count);
    void (*fromFloat[3])(const float* source, BYTE* target, DWORD count);
    // FormatConverter's channel steps by the same index: `count` stereo frames to as many mono samples
    // (the halves' sum, or the mean through floats at 24 bits), and `count` mono samples each written twice.
    void (*stereoToMono[3])(const BYTE* source, BYTE* target, DWORD count);
    void (*monoToStereo[3])(const BYTE* source, BYTE* target, DWORD count);
};

// The table this process uses.
const ConversionKernels& ActiveKernels();

// The table of one instruction set, or null where this build or this processor lacks it.
const ConversionKernels* KernelsFor(SimdPath path);
