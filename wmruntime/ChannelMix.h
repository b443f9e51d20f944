// SPDX-License-Identifier: LGPL-2.1-or-later
// The weights that mix the writer's input channels to the stream's one or two. Each input channel is a
// speaker (the SPEAKER_* bits of its channel mask, in bit order; without a mask, one channel is the front
// centre and more take the first bits: front left, front right, front centre, low frequency, back left,
// ...). Into stereo, left speakers go to the left, right ones to the right, centre ones to both at -3 dB,
// side, back and top ones at -3 dB more off their front, and the low-frequency channel nowhere; into mono,
// both sides of that stereo mix at -3 dB (a centre speaker at its own level, a stereo pair becomes its
// average). A mono input plays on both channels of stereo at its own level. The
// weights are then scaled down, when a sum of them exceeds 1, until none does, so that no output can exceed
// full scale.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace wmruntime {

// outChannels rows of inChannels weights each (output o takes the sum over c of row o, column c times
// input c); empty when the outputs are the inputs as they are. inChannels 1 to 8, outChannels 1 or 2; the
// mask names inChannels speakers or is 0.
std::vector<float> ChannelMix(WORD inChannels, DWORD channelMask, WORD outChannels);

} // namespace wmruntime
