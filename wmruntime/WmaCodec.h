// SPDX-License-Identifier: LGPL-2.1-or-later
// One context of FFmpeg's wmav2 encoder: planar float frames in, one packet of blockAlign bytes out per
// frame. The encoder has no delay and keeps nothing between frames but the previous frame's samples under
// the transform's overlap, which is what lets a stream be encoded in segments (see SegmentedEncoder).
// Used by one thread at a time.
#pragma once

#include <functional>
#include <memory>

#include "wmruntime/CodecFormats.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace wmruntime {

class WmaCodec {
public:
    // Receives each packet, blockAlign bytes.
    using PacketSink = std::function<HRESULT(const BYTE* packet)>;

    static HRESULT Create(const CodecFormat& format, std::unique_ptr<WmaCodec>* codec);
    ~WmaCodec();
    WmaCodec(const WmaCodec&) = delete;
    WmaCodec& operator=(const WmaCodec&) = delete;

    // Encodes one frame: frameSamples samples on each of the format's channels. frameNumber counts frames
    // from the stream's start.
    HRESULT Encode(const float* const* planes, int64_t frameNumber, const PacketSink& sink);
    // Ends the stream: what the encoder still holds.
    HRESULT Drain(const PacketSink& sink);

private:
    explicit WmaCodec(const CodecFormat& format);
    HRESULT Receive(const PacketSink& sink);

    const CodecFormat& format;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

} // namespace wmruntime
