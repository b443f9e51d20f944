// SPDX-License-Identifier: LGPL-2.1-or-later
// Merging, checking and applying the output format override.
#include "conversion/ForcedFormat.h"

namespace {

// Carries an application's format override from the caller's record to a wave format: merged into
// a stored copy, checked against the limits, compared with a format and written into it. Each step
// looks at a value only when its flag is set, and only the low 8 bits of flags count.
bool Flagged(const OutputFormatOverride* record, DWORD flag) {
    return (record->flags & 0xFF & flag) != 0;
}

} // namespace

void MergeOverride(OutputFormatOverride* stored, const OutputFormatOverride* caller) {
    if (caller->cbSize < sizeof(OutputFormatOverride)) {
        return;
    }
    if (Flagged(caller, OVERRIDE_CHANNELS)) {
        stored->channels = caller->channels;
    }
    if (Flagged(caller, OVERRIDE_BITS)) {
        stored->bitsPerSample = caller->bitsPerSample;
    }
    if (Flagged(caller, OVERRIDE_RATE)) {
        stored->sampleRate = caller->sampleRate;
    }
    // Copied whole, after the values: the stored flags now tell the other functions which of the
    // stored values to use.
    stored->flags = caller->flags;
}

bool ValidateOverride(const OutputFormatOverride* stored) {
    if (Flagged(stored, OVERRIDE_CHANNELS) && stored->channels > kOverrideMaxChannels) {
        return false;
    }
    if (Flagged(stored, OVERRIDE_BITS) && stored->bitsPerSample > kOverrideMaxBits) {
        return false;
    }
    return !(Flagged(stored, OVERRIDE_RATE) && stored->sampleRate > kOverrideMaxRate);
}

// Unflagged values are not compared, so a stored copy without flags never differs.
bool OverrideDiffers(const WAVEFORMATEX* format, const OutputFormatOverride* stored) {
    if (Flagged(stored, OVERRIDE_CHANNELS) && stored->channels != format->nChannels) {
        return true;
    }
    if (Flagged(stored, OVERRIDE_BITS) && stored->bitsPerSample != format->wBitsPerSample) {
        return true;
    }
    return Flagged(stored, OVERRIDE_RATE) && stored->sampleRate != format->nSamplesPerSec;
}

void ApplyOverride(WAVEFORMATEX* format, const OutputFormatOverride* stored) {
    if (stored->cbSize < sizeof(OutputFormatOverride)) {
        return;
    }
    if (Flagged(stored, OVERRIDE_CHANNELS)) {
        format->nChannels = static_cast<WORD>(stored->channels);
    }
    if (Flagged(stored, OVERRIDE_BITS)) {
        format->wBitsPerSample = static_cast<WORD>(stored->bitsPerSample);
    }
    if (Flagged(stored, OVERRIDE_RATE)) {
        format->nSamplesPerSec = stored->sampleRate;
    }
    // Both derived fields follow the final values, block size first because the byte rate uses it:
    // 16 bits and 2 channels give 4, and at 48000 Hz 192000.
    format->nBlockAlign = static_cast<WORD>(format->wBitsPerSample * format->nChannels / 8);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
}
