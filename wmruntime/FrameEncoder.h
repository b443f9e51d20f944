// SPDX-License-Identifier: LGPL-2.1-or-later
// One encoder context of a codec: frames of planar float audio in, packets of the format's block size out.
// A context is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/wmsdk.h"

namespace wmruntime {

class FrameEncoder {
public:
    // Receives each packet: the format's blockAlign bytes.
    using PacketSink = std::function<HRESULT(const BYTE* packet)>;

    virtual ~FrameEncoder() = default;

    // Encodes one frame: frameSamples samples on each of the format's channels. frameNumber counts frames
    // from the stream's start. A codec with lookahead gives the packet of an earlier frame, or none yet.
    virtual HRESULT Encode(const float* const* planes, int64_t frameNumber, const PacketSink& sink) = 0;
    // Ends the stream: the packets of the frames the encoder still holds. The last paddedSamples samples
    // given are silence that filled up the last frame, not input: an encoder whose stream can end part way
    // through a frame needs to carry no more of them than the decoder's delay asks for.
    virtual HRESULT Drain(int64_t paddedSamples, const PacketSink& sink) = 0;
    // Starts another stream (a segment) as a fresh context would: whatever an encoder keeps from the frames
    // before, beyond what priming frames give back, goes.
    virtual void Restart() = 0;
    // The caller throws away the first `packets` packets after a Restart (those of a segment's priming
    // frames, one a frame, or the packets those frames make): an encoder may leave them unwritten and work
    // out only what the packets after them need. Returns how many of those frames it gives no packet for.
    virtual int64_t SkipPackets(int64_t /*packets*/) { return 0; }
    // The caller throws away the packets of every frame after the first `frames` after a Restart too (a
    // segment's lookahead frames, which only the packets before them read): an encoder may keep of those
    // frames only what it reads of them for the packets before.
    virtual void EndAfter(int64_t /*frames*/) {}
};

} // namespace wmruntime
