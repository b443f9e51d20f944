// SPDX-License-Identifier: LGPL-2.1-or-later
// One context of FFmpeg's wmav2 encoder, the reference encoder of the codec seam (wma/Codecs.h): planar float
// frames in, one packet of blockAlign bytes out per frame. The encoder has no delay and keeps nothing between
// frames but the previous frame's samples under
// the transform's overlap, which is what lets a stream be encoded in segments (see SegmentedEncoder).
// Used by one thread at a time.
#pragma once

#include <memory>

#include "wmruntime/CodecFormats.h"
#include "wmruntime/FrameEncoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace wmruntime {

class WmaCodec : public FrameEncoder {
public:
    // Completes a format from what the encoder writes at its rate (see CodecDescriptor::describe).
    static bool Describe(CodecFormat* format);
    static HRESULT Create(const CodecFormat& format, std::unique_ptr<WmaCodec>* codec);
    ~WmaCodec() override;
    WmaCodec(const WmaCodec&) = delete;
    WmaCodec& operator=(const WmaCodec&) = delete;

    // Encodes one frame: frameSamples samples on each of the format's channels. frameNumber counts frames
    // from the stream's start.
    HRESULT Encode(const float* const* planes, int64_t frameNumber, const PacketSink& sink) override;
    // Ends the stream: what the encoder still holds. Its frames are whole, padding and all.
    HRESULT Drain(int64_t paddedSamples, const PacketSink& sink) override;
    // Nothing to do: the encoder keeps nothing but the last frame's samples, which priming replaces.
    void Restart() override {}

private:
    explicit WmaCodec(const CodecFormat& format);
    HRESULT Receive(const PacketSink& sink);

    const CodecFormat& format;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

} // namespace wmruntime
