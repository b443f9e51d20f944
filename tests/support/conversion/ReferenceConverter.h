// SPDX-License-Identifier: LGPL-2.1-or-later
// The rate and width converter's block algorithm written out plainly, as the tests' one reference of it:
// unbounded areas, double arithmetic between the kernel's taps, and sample rules of its own (8-bit offset by
// 128, truncation toward zero, clamping at full scale). It shares nothing with the converter but the
// interpolation kernel's table, so the converter and every kernel form are checked against it byte for byte.
#pragma once

#include <vector>

#include "platform/audio.h"

class ReferenceConverter {
public:
    // channels interleaved; widths 8, 16 or 24 bits; rates in Hz.
    ReferenceConverter(WORD channels, WORD inBits, DWORD inRate, WORD outBits, DWORD outRate);

    // The target bytes for one call of `length` source bytes, whole source frames only; the frames that
    // the next block needs are kept, as the converter keeps them.
    std::vector<BYTE> Process(const BYTE* source, DWORD length);

private:
    double ToDouble(const BYTE* bytes) const;
    void Store(double x, std::vector<BYTE>& out) const;

    WORD channels, inBits, outBits;
    float step;
    bool resample;
    double position = 0;
    std::vector<double> history; // the kept frames, interleaved
};
