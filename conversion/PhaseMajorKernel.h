// SPDX-License-Identifier: LGPL-2.1-or-later
// The interpolation kernel regrouped for the fast resampling paths: what InterpolateChannel computes per tap,
// widened once. For each of the 512 phases, the 8 taps' table values and their single-precision differences
// to the next phase, as doubles, with the taps contiguous and the oldest source frame first (entry m weights
// frame newest - 7 + m, which is tap 7 - m of the reference). Every entry is an exact widening, so
// value + slope x f is bit for bit the reference's coefficient.
#pragma once

#include "conversion/InterpolationKernel.h"

struct alignas(64) KernelPhase {
    double value[kKernelTaps]; // K[512 t + k], t = 7 - m
    double slope[kKernelTaps]; // K[512 t + k + 1] - K[512 t + k], rounded to single precision as the
                               // reference does
};

// The 512 phases, built on first use; safe to call from any thread.
const KernelPhase* PhaseMajorKernel();
