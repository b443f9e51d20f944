// The application's forced output format (channel count, sample width, sample rate) and the helpers that
// merge, check and apply it.
#pragma once

#include "platform/audio.h"

// Which of the override's three values apply. Only the lowest byte of `flags` carries meaning; the whole
// field is kept as the caller gave it.
constexpr DWORD OVERRIDE_CHANNELS = 1;
constexpr DWORD OVERRIDE_BITS = 2;
constexpr DWORD OVERRIDE_RATE = 4;

// Limits of the stored copy, inclusive; a value is tested only when its flag is set.
constexpr DWORD kOverrideMaxChannels = 8;
constexpr DWORD kOverrideMaxBits = 32;
constexpr DWORD kOverrideMaxRate = 192000; // Hz

// Passed through IEncoderConfig; all fields unsigned 32-bit little-endian.
struct OutputFormatOverride {
    DWORD cbSize; // 20
    DWORD channels;
    DWORD bitsPerSample;
    DWORD sampleRate; // Hz
    DWORD flags;      // OVERRIDE_* bits
};
static_assert(sizeof(OutputFormatOverride) == 20, "the record crosses the COM boundary as 20 bytes");

// Copies into `stored` (freshly cleared, cbSize 20) the caller's flagged values and its flags. A caller
// record shorter than 20 bytes contributes nothing, not even its flags, which would lie beyond it.
void MergeOverride(OutputFormatOverride* stored, const OutputFormatOverride* caller);

// True when every flagged value of the stored copy is within the limits.
bool ValidateOverride(const OutputFormatOverride* stored);

// True when a flagged value differs from the format's.
bool OverrideDiffers(const WAVEFORMATEX* format, const OutputFormatOverride* stored);

// Rewrites the format's flagged values and recomputes nBlockAlign and nAvgBytesPerSec; wFormatTag and
// cbSize stay. Does nothing when the stored copy's cbSize is below 20.
void ApplyOverride(WAVEFORMATEX* format, const OutputFormatOverride* stored);
