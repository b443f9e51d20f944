// SPDX-License-Identifier: LGPL-2.1-or-later
// The PCM format of a channel count, sample width and rate, as the conversion tests, benchmarks and fuzz
// targets describe their inputs and outputs.
#pragma once

#include "platform/audio.h"

inline WAVEFORMATEX PcmFormat(WORD channels, WORD bits, DWORD rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.wBitsPerSample = bits;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}
