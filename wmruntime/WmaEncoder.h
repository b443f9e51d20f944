// Encodes planar float audio into Windows Media Audio frames with FFmpeg's wmav2 encoder, lined up so that
// a decoder gives back the input from its first sample to its last.
//
// The encoder has one frame of delay (each frame is coded with the one before it), and decoders, FFmpeg's
// among them, drop the first two frames they decode as start-up. So the stream opens with one frame of
// silence: the decoder drops that and the encoder's delay, and its output starts with the first input
// sample. At the end the last partial frame is filled with silence and one more silent frame completes the
// overlap of the last input frame; a decoder's output then ends with less than two frames of silence after
// the input.
#pragma once

#include <functional>
#include <memory>

#include "wmruntime/CodecFormats.h"
#include "wmruntime/PcmConverter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace wmruntime {

class WmaEncoder {
public:
    // Receives each encoded frame, blockAlign bytes.
    using FrameSink = std::function<HRESULT(const BYTE* frame)>;

    static HRESULT Create(const CodecFormat& format, std::unique_ptr<WmaEncoder>* encoder);
    ~WmaEncoder();
    WmaEncoder(const WmaEncoder&) = delete;
    WmaEncoder& operator=(const WmaEncoder&) = delete;

    // Takes audio of the format's rate and channels and encodes every whole frame it completes.
    HRESULT Encode(const PlanarAudio& audio, const FrameSink& sink);
    // Encodes what is left, with the closing silence.
    HRESULT Finish(const FrameSink& sink);

private:
    explicit WmaEncoder(const CodecFormat& format);
    HRESULT EncodeFrame(const FrameSink& sink);
    HRESULT Receive(const FrameSink& sink);

    const CodecFormat& format;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    PlanarAudio pending; // samples of the frame being filled
    int64_t framesSent = 0;
    uint64_t inputSamples = 0;
    bool primed = false;
};

} // namespace wmruntime
