// SPDX-License-Identifier: LGPL-2.1-or-later
// How closely a stream's quantisation noise follows the mask. Each band's step is drawn part of the way from
// the mask's own shape toward the block's coarsest step (white noise): where the bits fall short of the mask,
// noise shaped all the way like it leaves the loud bands noisier than they sound well. How far depends on
// the stream's format: measured with PEAQ, side by side with libavcodec's encoder.
#pragma once

#include <cstdint>

namespace wmruntime::wma {

// The share of the way (0: the mask's shape, 1: white noise) for a stream.
double NoiseFlattening(int sampleRate, int channels, int64_t bitRate);

} // namespace wmruntime::wma
