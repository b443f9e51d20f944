// SPDX-License-Identifier: LGPL-2.1-or-later
// OutputFormatOverride: the output format (channel count, sample width, sample rate) that an application
// forces through IEncoderConfig::SetOutputFormatOverride.
#pragma once

#include "platform/com.h"

// Which of the override's three values apply. Only the lowest byte of `flags` carries meaning; the whole
// field is kept as the caller gave it.
constexpr DWORD OVERRIDE_CHANNELS = 1;
constexpr DWORD OVERRIDE_BITS = 2;
constexpr DWORD OVERRIDE_RATE = 4;

// Passed through IEncoderConfig; all fields unsigned 32-bit little-endian.
struct OutputFormatOverride {
    DWORD cbSize; // 20
    DWORD channels;
    DWORD bitsPerSample;
    DWORD sampleRate; // Hz
    DWORD flags;      // OVERRIDE_* bits
};
static_assert(sizeof(OutputFormatOverride) == 20, "the record crosses the COM boundary as 20 bytes");
