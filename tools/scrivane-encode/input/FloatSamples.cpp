// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/FloatSamples.h"

#include <cmath>
#include <cstring>

namespace scrivane_encode {

namespace {

// Full scale of 24-bit PCM.
constexpr double kFullScale24 = 8388608.0;

} // namespace

bool FloatTo24(double value, BYTE* out) {
    // Adding one half before taking the floor rounds to the nearest step and sends ties upward: a
    // value worth -1.5 steps becomes -1, not -2.
    double scaled = std::floor(value * kFullScale24 + 0.5);
    bool clipped = false;
    // The negated test is true for NaN too, since NaN fails every ordered comparison; NaN must be
    // replaced before the conversion to int32_t, which is undefined for it.
    if (!(scaled >= -kFullScale24)) { // below full scale, or not a number
        scaled = std::isnan(value) ? 0 : -kFullScale24;
        clipped = true;
    } else if (scaled > kFullScale24 - 1) {
        // The positive side ends one step short: 1.0 scales to 8388608, whose low 24 bits would
        // read as the most negative sample, so it becomes 8388607.
        scaled = kFullScale24 - 1;
        clipped = true;
    }
    const int32_t sample = int32_t(scaled);
    out[0] = BYTE(sample);
    out[1] = BYTE(sample >> 8);
    out[2] = BYTE(sample >> 16);
    return clipped;
}

uint64_t FloatSamplesTo24(const BYTE* in, size_t samples, unsigned bytesPerSample, BYTE* out) {
    uint64_t clipped = 0;
    for (size_t i = 0; i < samples; ++i, in += bytesPerSample, out += 3) {
        uint64_t bits = 0;
        for (unsigned byte = 0; byte < bytesPerSample; ++byte) {
            bits |= uint64_t(in[byte]) << (8 * byte);
        }
        double value;
        if (bytesPerSample == 4) {
            const uint32_t low = uint32_t(bits);
            float single;
            std::memcpy(&single, &low, sizeof(single));
            value = single;
        } else {
            std::memcpy(&value, &bits, sizeof(value));
        }
        clipped += FloatTo24(value, out) ? 1 : 0;
    }
    return clipped;
}

} // namespace scrivane_encode
