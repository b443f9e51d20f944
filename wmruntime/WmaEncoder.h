// SPDX-License-Identifier: LGPL-2.1-or-later
// Encodes planar float audio into Windows Media Audio frames with FFmpeg's wmav2 encoder, lined up so that
// a decoder gives back the input from its first sample to its last.
//
// The encoder has one frame of delay (each frame is coded with the one before it), and decoders, FFmpeg's
// among them, drop the first two frames they decode as start-up. So the stream opens with one frame of
// silence: the decoder drops that and the encoder's delay, and its output starts with the first input
// sample. At the end the last partial frame is filled with silence and one more silent frame completes the
// overlap of the last input frame; a decoder's output then ends with less than two frames of silence after
// the input.
//
// With one thread each frame is encoded on the caller's thread as it completes and is in the file when
// Encode returns; with more the frames go to a SegmentedEncoder, and the file is the same byte for byte.
#pragma once

#include <functional>
#include <memory>

#include "wmruntime/CodecFormats.h"
#include "wmruntime/EncoderThreading.h"
#include "wmruntime/PcmConverter.h"
#include "wmruntime/SegmentedEncoder.h"
#include "wmruntime/WmaCodec.h"

namespace wmruntime {

class WmaEncoder {
public:
    // Receives encoded frames of blockAlign bytes each, count of them one after another, in stream order
    // and one call at a time; with more than one thread it is called on the encoder's own threads.
    using FrameSink = std::function<HRESULT(const BYTE* frames, size_t count)>;

    static HRESULT Create(const CodecFormat& format, const EncoderThreading& settings, FrameSink sink,
                          std::unique_ptr<WmaEncoder>* encoder);
    WmaEncoder(const WmaEncoder&) = delete;
    WmaEncoder& operator=(const WmaEncoder&) = delete;

    // Takes audio of the format's rate and channels and encodes every whole frame it completes.
    HRESULT Encode(const PlanarAudio& audio);
    // Returns when every whole frame taken so far is in the sink.
    HRESULT Flush();
    // Encodes what is left, with the closing silence, and returns when all of it is in the sink.
    HRESULT Finish();

private:
    WmaEncoder(const CodecFormat& format, FrameSink sink);
    HRESULT AddFrame(const float* const* planes);
    HRESULT AddPending();

    const CodecFormat& format;
    const FrameSink sink;
    const WmaCodec::PacketSink packetSink;      // one thread: each packet goes to the sink as it is made
    std::unique_ptr<WmaCodec> codec;            // one thread
    std::unique_ptr<SegmentedEncoder> segments; // more
    PlanarAudio pending;                        // samples of the frame being filled, fewer than a frame
    std::vector<float> silence;                 // one frame of it
    int64_t framesAdded = 0;
    uint64_t inputSamples = 0;
};

} // namespace wmruntime
