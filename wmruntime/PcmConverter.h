// Converts the writer's PCM input to the stream's format with libswresample: sample rate, channels (mixed
// by the input's channel mask) and sample format, to planar float for the encoder.
#pragma once

#include <memory>
#include <vector>

#include "wmruntime/WmMediaType.h"

struct SwrContext;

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
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Converts whole input frames; out receives what the resampler gives back now (it keeps a few samples
    // for its filter until Drain).
    HRESULT Convert(const BYTE* data, size_t frames, PlanarAudio* out);
    // What the resampler still holds, at the end of the stream.
    HRESULT Drain(PlanarAudio* out);

private:
    PcmConverter(SwrContext* context, const PcmFormat& input, WORD outputChannels);
    HRESULT Run(const uint8_t* const* input, int frames, PlanarAudio* out);

    SwrContext* context;
    PcmFormat input;
    WORD outputChannels;
    std::vector<int32_t> widened; // 24-bit input moved into 32-bit samples, which the resampler takes
};

} // namespace wmruntime
