// SPDX-License-Identifier: LGPL-2.1-or-later
// The silent LFE channel for the 6- and 8-channel layouts.
#include "conversion/LfeInserter.h"

#include <cstring>

LfeInserter::LfeInserter(WORD channels, WORD bitsPerSample)
    : channels(channels), bitsPerSample(bitsPerSample) {}

void LfeInserter::Insert(const BYTE* source, DWORD length, BYTE* target, DWORD room, DWORD* consumed,
                         DWORD* produced) const {
    const DWORD sample = bitsPerSample / 8;
    const DWORD inFrame = DWORD{channels} * sample;
    const DWORD outFrame = inFrame + sample;
    DWORD frames = 0;
    if (sample > 0 && channels >= 3 && source != nullptr && target != nullptr) {
        frames = length / inFrame;
        if (frames > room / outFrame) {
            frames = room / outFrame;
        }
    }
    // 8-bit PCM is unsigned: its silence is 128.
    const int silence = sample == 1 ? 128 : 0;
    for (DWORD i = 0; i < frames; ++i) {
        const BYTE* in = source + i * inFrame;
        BYTE* out = target + i * outFrame;
        std::memcpy(out, in, 3 * sample);
        std::memset(out + 3 * sample, silence, sample);
        std::memcpy(out + 4 * sample, in + 3 * sample, (channels - 3) * sample);
    }
    if (consumed != nullptr) {
        *consumed = frames * inFrame;
    }
    if (produced != nullptr) {
        *produced = frames * outFrame;
    }
}
