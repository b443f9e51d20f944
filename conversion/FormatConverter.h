// SPDX-License-Identifier: LGPL-2.1-or-later
// The converter of own-conversion mode: takes PCM of one or two channels to the target format of the output
// format override in two steps, first rate and width through the embedded RateConverter (keeping the input's
// channel count), then the channel count at the target width (stereo to mono by averaging, mono to stereo by
// duplication). Rate conversion state carries between calls of one run. One thread at a time.
#pragma once

#include <memory>

#include "conversion/RateConverter.h"
#include "platform/audio.h"

class FormatConverter {
public:
    FormatConverter() = default;
    FormatConverter(const FormatConverter&) = delete;
    FormatConverter& operator=(const FormatConverter&) = delete;

    // Returns 0, or -1 when a side has no channels or more than 2, the channel step would work at a width
    // other than 8, 16 or 24 bits, or the rate converter refuses the formats (Init of RateConverter).
    int Init(const WAVEFORMATEX* input, const WAVEFORMATEX* target);

    // Room in bytes that Convert needs for `length` input bytes; 0 when neither step is configured, and
    // RateConverter::kUnbounded when the bound does not fit 32 bits.
    DWORD EstimateOutputSize(DWORD length) const;

    // Converts `length` input bytes into `target`; *count holds the room on entry (at least
    // EstimateOutputSize(length)) and the bytes produced on return. Returns 0, or -1 for an empty input, a
    // missing buffer, a room of 0 or below the bound, an input whose output bound does not fit 32 bits, or a
    // failed allocation. When neither step is configured, returns 0 and leaves *count as it was.
    int Convert(const BYTE* source, DWORD length, BYTE* target, DWORD* count);

    // Back to the built state: nothing configured, nothing carried.
    void Reset();

    // The channel steps at the target width. *count holds the room on entry and the bytes written on
    // return (whole samples only). Return 0, or -1 for an empty source or a width other than 8, 16 or 24.
    int StereoToMono(const BYTE* source, DWORD length, BYTE* target, DWORD* count) const;
    int MonoToStereo(const BYTE* source, DWORD length, BYTE* target, DWORD* count) const;

private:
    int ChannelStep(const BYTE* source, DWORD length, BYTE* target, DWORD* count) const;

    bool channelsDiffer = false;
    bool stereoToMono = false; // the channel step is 2 to 1; false: 1 to 2
    bool rateOrWidthDiffers = false;
    bool convertChannels = false;
    WORD inChannels = 0;
    WORD outChannels = 0;
    WORD outBitsPerSample = 0;
    RateConverter rateConverter;
    std::unique_ptr<BYTE[]> scratch; // rate step's output when a channel step follows; one call's worth
};
