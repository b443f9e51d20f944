// SPDX-License-Identifier: LGPL-2.1-or-later
// Inserts a silent LFE channel as the fourth channel of every frame, so that 5 or 7 input channels fit the
// 6- and 8-channel speaker layouts (masks 0x3F and 0x63F) that put LFE there. Holds no state between calls.
#pragma once

#include "platform/audio.h"

class LfeInserter {
public:
    // `bitsPerSample` / 8 is the sample size in bytes.
    LfeInserter(WORD channels, WORD bitsPerSample);

    // Copies whole frames from `source` (`length` bytes) to `target` (`room` bytes), inserting one silent
    // sample after the third: zero bytes, or 128 for 8-bit (unsigned) samples. Frames are limited to what
    // both buffers hold. The optional counts receive the source bytes taken and the target bytes written.
    // Formats with fewer than 3 channels or samples narrower than a byte convert nothing.
    void Insert(const BYTE* source, DWORD length, BYTE* target, DWORD room, DWORD* consumed,
                DWORD* produced) const;

private:
    WORD channels;
    WORD bitsPerSample;
};
