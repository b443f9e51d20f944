// SPDX-License-Identifier: LGPL-2.1-or-later
// Encodes planar float audio into Windows Media Audio frames with the format's encoder (wma/Codecs.h), lined
// up so that a decoder gives back the input from its first sample to its last.
//
// Decoders, FFmpeg's among them, drop the first two frames of the transform they decode as start-up; an
// encoder whose frames are late by one (FFmpeg's wmav2 codes each frame with the one before it) has the
// stream open with the format's leading silence, so that the decoder's output starts with the first input
// sample. At the end the last partial frame is filled with silence and the format's closing silence
// completes the overlap of the last input frame.
//
// With one thread each frame is encoded on the caller's thread as it completes and is in the file when
// Encode returns; with more the frames go to a SegmentedEncoder, and the file is the same byte for byte.
// The audio is written into buffers that come back once encoded (AudioBuffers), each beginning with the
// samples of the frame the one before left unfinished, so that every frame lies whole in one buffer: the
// segments read the frames where they lie, keeping the buffer, and only those few samples are copied.
#pragma once

#include <functional>
#include <memory>

#include "wmruntime/AudioBuffers.h"
#include "wmruntime/CodecFormats.h"
#include "wmruntime/EncoderThreading.h"
#include "wmruntime/PcmConverter.h"
#include "wmruntime/FrameEncoder.h"
#include "wmruntime/SegmentedEncoder.h"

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

    // Appends audio of the format's rate and channels to the planes it is given (already one per channel,
    // where they hold samples), or fails.
    using AudioSource = std::function<HRESULT(PlanarAudio* audio)>;

    // Takes the audio that append adds and encodes every whole frame it completes.
    HRESULT Encode(const AudioSource& append);
    // Returns when every whole frame taken so far is in the sink.
    HRESULT Flush();
    // Encodes what is left, with the closing silence, and returns when all of it is in the sink.
    HRESULT Finish();

private:
    WmaEncoder(const CodecFormat& format, FrameSink sink);
    HRESULT AddFrame(const float* const* planes, const SegmentedEncoder::AudioOwner& owner);
    HRESULT AddSilence(int frames);
    // A buffer of every channel that starts with the unfinished frame's samples; throws std::bad_alloc.
    PlanarAudio StartBuffer();

    const CodecFormat& format;
    const FrameSink sink;
    const FrameEncoder::PacketSink packetSink;  // one thread: each packet goes to the sink as it is made
    const std::shared_ptr<AudioBuffers> buffers; // before the segments, which give theirs back as they go
    std::unique_ptr<FrameEncoder> codec;        // one thread
    std::unique_ptr<SegmentedEncoder> segments; // more
    // The last audio taken, and where in it the frame being filled starts: fewer than a frame's samples.
    std::shared_ptr<const PlanarAudio> last;
    size_t unfinished = 0;
    size_t largestAppend = 0; // samples that one call to Encode added, at most
    // One frame of silence, for every channel.
    const std::shared_ptr<const std::vector<float>> silence;
    int64_t framesAdded = 0;
    uint64_t inputSamples = 0;
};

} // namespace wmruntime
