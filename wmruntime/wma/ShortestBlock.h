// SPDX-License-Identifier: LGPL-2.1-or-later
// The shortest block the transient detector may choose for a stream.
//
// A short block keeps an attack's quantisation noise from spreading before it (pre-echo), and costs
// frequency resolution and the exponents every block carries. At 44.1 kHz the layout's shortest block (128
// samples, 2.9 ms) costs more than it buys, and at low rates so does one of 256. Measured with PEAQ on eight
// clips of game music, 44.1 kHz stereo, mean grade with attacks in blocks of at least
//
//   | kb/s | 128   | 256   | 512   | 1024  |
//   | 64   | -2.69 | -2.66 | -2.65 | -2.74 |
//   | 96   | -1.77 | -1.75 | -1.77 |       |
//   | 128  | -1.08 | -1.07 | -1.07 |       |
//
// At 22.05 kHz, 32 kb/s stereo, a quarter frame graded the same as the layout's shortest: other sample
// rates keep the layout's.
#pragma once

#include <cstdint>

#include "wmruntime/wma/StreamLayout.h"

namespace wmruntime::wma {

// bitRate: what the stream's packets carry, or with a quality, the rate its layout is derived from.
int ShortestBlockLength(const StreamLayout& layout, int64_t bitRate);

} // namespace wmruntime::wma
