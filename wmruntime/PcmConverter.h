// SPDX-License-Identifier: LGPL-2.1-or-later
// Converts the writer's PCM input to the stream's format, to planar float for the encoder: the samples to
// float (exactly, but for 32-bit integers, rounded once), the channels mixed by
// the input's speakers (ChannelMix), and the sample rate changed by SincResampler. Plain arithmetic in a
// fixed order throughout, so the same input gives the same floats on every target.
#pragma once

#include <memory>
#include <vector>

#include "wmruntime/SincResampler.h"
#include "wmruntime/WmMediaType.h"

namespace wmruntime {

// The PCM that the writer's input takes: integer samples of 8 (unsigned), 16, 24 or 32 bits, or 32-bit
// float, 1 to 8 channels, described by a WAVEFORMATEX or a WAVEFORMATEXTENSIBLE.
struct PcmFormat {
    DWORD sampleRate; // Hz
    WORD channels;
    WORD bitsPerSample; // container size
    bool isFloat;
    DWORD channelMask; // SPEAKER_* bits, or 0 for the usual layout of the channel count
    WORD blockAlign;   // bytes of one frame of all channels

    // NS_E_INVALID_INPUT_FORMAT for anything this writer does not take.
    static HRESULT FromMediaType(const MediaType& type, PcmFormat* format);
};

// Planar float audio: one vector per channel, equally long.
using PlanarAudio = std::vector<std::vector<float>>;

class PcmConverter {
public:
    static HRESULT Create(const PcmFormat& input, DWORD outputRate, WORD outputChannels,
                          std::unique_ptr<PcmConverter>* converter);
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Converts whole input frames and appends to out, after what it holds, what the resampler gives back
    // now (it keeps a few samples for its filter until Drain); out ends with one plane per output channel.
    HRESULT Convert(const BYTE* data, size_t frames, PlanarAudio* out);
    // Appends what the resampler still holds, at the end of the stream.
    HRESULT Drain(PlanarAudio* out);

private:
    PcmConverter(const PcmFormat& input, DWORD outputRate, WORD outputChannels, std::vector<float> mix);
    // Appends the input's channels as float to out.
    void Decode(const BYTE* data, size_t frames, PlanarAudio* out) const;
    // Appends the decoded channels' mix to out.
    void Mix(size_t frames, PlanarAudio* out) const;

    const PcmFormat input;
    const WORD outputChannels;
    const std::vector<float> mix; // outputChannels rows of input.channels weights; empty: as they are
    std::unique_ptr<SincResampler> resampler; // null when the rates are the same
    // One call's input as float, one plane per input channel, when it is mixed or resampled.
    PlanarAudio decoded;
    PlanarAudio mixed; // the same mixed to the output's channels, when it is resampled
};

} // namespace wmruntime
