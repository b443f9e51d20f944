// SPDX-License-Identifier: LGPL-2.1-or-later
// Noise substitution of high bands. Where the stream allows it (StreamLayout::noiseCoding, low bits per
// sample), each channel of a block may mark any of its high bands as noise: the decoder then reads none of
// their coefficients and fills them with its own noise at a gain the stream gives. A band that the block's
// total gain would quantise to nothing, a hole in the spectrum, sounds better as noise of its own loudness,
// for a flag and a gain of a few bits.
//
// What the decoder makes of a noise band j (libavcodec's wmadec.c documents it): unit-power noise times
// E_j * (E_j / E_last) * 10^(gain_j / 20) / E_max, in the scale where a coded level l of band j becomes
// l * E_j * 10^(total gain / 20) / E_max; E are a band's exponent scales (10^(exponent / 16)), E_last that of
// the channel's last noise band, E_max the channel's largest. Keeps no state.
#pragma once

#include <cstdint>
#include <vector>

#include "wmruntime/wma/BitWriter.h"
#include "wmruntime/wma/StreamLayout.h"

namespace wmruntime::wma {

// One channel's choice for one block.
struct NoiseBands {
    std::vector<uint8_t> substituted; // per high band of the block length: 1 where the decoder makes noise
    std::vector<int> gains;           // per high band, dB, where substituted
};

class NoiseSubstitution {
public:
    // Chooses the bands of one channel of a block at a total gain: coefficients in the decoder's scale,
    // exponents per band (coded values), largest the largest of them.
    static void Choose(const StreamLayout::BlockSize& size, const float* coefficients, const int* exponents,
                       int largest, int totalGain, NoiseBands* bands);

    // The bits of a channel's flags (one per high band) and of its gains.
    static int FlagBits(const StreamLayout::BlockSize& size) {
        return static_cast<int>(size.highBands.size());
    }
    static int GainBits(const NoiseBands& bands);
    static void WriteFlags(const NoiseBands& bands, BitWriter* out);
    static void WriteGains(const NoiseBands& bands, BitWriter* out);
};

} // namespace wmruntime::wma
