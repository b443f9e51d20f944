// SPDX-License-Identifier: LGPL-2.1-or-later
// The helpers that merge, check and apply the application's forced output format, and the limits of the
// stored copy.
#pragma once

#include "scrivane/OutputFormatOverride.h"
#include "platform/audio.h"

// Limits of the stored copy, inclusive; a value is tested only when its flag is set.
constexpr DWORD kOverrideMaxChannels = 8;
constexpr DWORD kOverrideMaxBits = 32;
constexpr DWORD kOverrideMaxRate = 192000; // Hz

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
