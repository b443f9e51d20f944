// SPDX-License-Identifier: LGPL-2.1-or-later
// The resampler's interpolation kernel: K[n] is the kernel at a distance of n / 512 source frames, so the
// table covers distances 0 to 8 (eight taps) at 512 phases per frame; K[4096] exists only as the right
// neighbour for linear interpolation at the end. Symmetric about K[2048], zero at both ends; every phase of
// eight taps (K[k], K[512 + k], ..., K[3584 + k]) sums to the same gain, 0.9445 (about -0.5 dB). Every value
// is a multiple of 2^-19. The table is written by conversion/design/KernelDesign.cpp.
#pragma once

constexpr int kKernelPhases = 512; // table entries per source frame
constexpr int kKernelTaps = 8;     // source frames under the kernel
constexpr int kKernelSize = kKernelPhases * kKernelTaps + 1;

extern const float InterpolationKernel[kKernelSize];
