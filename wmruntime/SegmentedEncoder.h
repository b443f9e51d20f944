// SPDX-License-Identifier: LGPL-2.1-or-later
// Encodes a stream of codec frames on several threads and hands the packets over in stream order, byte for
// byte what one encoder context running over the whole stream gives.
//
// The stream is cut into segments of as many whole frames as segmentSamples holds, at least one. Each
// segment, with the frames before it that its encoder must see (the format's primingFrames) and those after
// it that the encoder looks ahead to (lookaheadFrames), is encoded on a context of its own, restarted: first the frames before the segment,
// whose packets are thrown away, which leaves the context in the state a single encoder is in when the
// segment begins (an encoder keeps nothing else between frames); then the segment's frames and those after
// it, whose packets belong to the next segment. The stream's first segment has no frame before it and goes
// to a freshly opened context, as the stream starts on one.
//
// A segment holds no samples of its own: each frame is read where the caller's audio lies, which the caller
// hands over with the frame (an owner that keeps it alive) and leaves unchanged. Of `threads` contexts, one
// belongs to the caller: the pool has a thread fewer, and the caller encodes queued segments itself while
// it waits, so the caller and the workers never keep more than `threads` cores busy. At most two segments
// per thread hold audio (being encoded or queued), enough that the workers find the next queued while the
// caller encodes one, and at most four per thread wait for the hand-over with their bytes, so memory does
// not grow with the input and Add waits while they are.
//
// Add, Flush and Finish come from one thread at a time (the writer's caller); the sink is called on the
// workers and on that thread, one call at a time, in stream order. The destructor waits for every segment
// given to the workers and joins them.
#pragma once

#include <memory>
#include <vector>

#include "wmruntime/InOrderHandOver.h"
#include "wmruntime/CodecFormats.h"
#include "wmruntime/FrameEncoder.h"
#include "wmruntime/WorkerPool.h"

namespace wmruntime {

class SegmentedEncoder {
public:
    static HRESULT Create(const CodecFormat& format, unsigned threads, int segmentSamples,
                          InOrderHandOver::Sink sink, std::unique_ptr<SegmentedEncoder>* encoder);
    // The format's frames in a segment of segmentSamples samples.
    static int FramesPerSegment(const CodecFormat& format, int segmentSamples);
    ~SegmentedEncoder() = default;
    SegmentedEncoder(const SegmentedEncoder&) = delete;
    SegmentedEncoder& operator=(const SegmentedEncoder&) = delete;

    // Keeps the samples of frames alive until every segment that reads them is encoded.
    using AudioOwner = std::shared_ptr<const void>;

    // One frame: frameSamples samples on each channel, which stay where they are, unchanged, as long as
    // owner lives. Fails once a segment has failed.
    HRESULT Add(const float* const* planes, const AudioOwner& owner);
    // Waits until every frame added so far is handed over.
    HRESULT Flush();
    // The last frame has been added, its last paddedSamples samples silence that filled it up: the codec's
    // tail is encoded and everything handed over.
    HRESULT Finish(int64_t paddedSamples);

private:
    struct Segment {
        uint64_t number;    // in stream order, from 0
        int64_t firstFrame; // the stream's frame number of the first frame in samples
        int primed;         // frames before the segment's own
        bool last;          // the end of the stream: the codec's tail follows
        int64_t padded;     // of the last segment: samples at its end that are not input
        int kept;           // the segment's own frames, whose packets it hands over
        // Every frame, the priming and lookahead ones included: where each channel's samples lie, and
        // what keeps them there.
        std::vector<const float*> planes; // channels pointers per frame
        std::vector<AudioOwner> owners;   // one per frame
        int Frames() const { return static_cast<int>(owners.size()); }
    };

    SegmentedEncoder(const CodecFormat& format, int segmentFrames, InOrderHandOver::Room inFlight,
                     InOrderHandOver::Sink sink);
    std::unique_ptr<Segment> NewSegment(uint64_t number, int64_t firstFrame, int primed) const;
    // Frames of the open segment beyond its priming ones.
    int OwnFrames() const { return current->Frames() - current->primed; }
    // Encodes queued segments on this thread until the segments in flight leave room.
    HRESULT AwaitRoom(InOrderHandOver::Room room);
    // Hands the open segment to the workers with `kept` of its own frames; the next one opens with the
    // frames it needs from this one.
    HRESULT Issue(bool last, int kept, int64_t padded = 0);
    // Gives the current segment to the workers and opens the next; throws std::bad_alloc.
    HRESULT Post(bool last, int kept, int64_t padded);
    EncodedSegment Encode(FrameEncoder& codec, const Segment& segment) const;

    const CodecFormat& format;
    const int segmentFrames;
    const InOrderHandOver::Room inFlight;
    InOrderHandOver handOver;
    // One per worker and the last for the caller, each used only by its thread, which opens it.
    std::vector<std::unique_ptr<FrameEncoder>> codecs;
    std::unique_ptr<FrameEncoder> streamStart; // the context of the first segment, untouched until then
    std::unique_ptr<Segment> current;          // the segment being filled
    uint64_t issued = 0;                       // segments given to the workers
    int64_t framesAdded = 0;
    bool finished = false;
    HRESULT broken = S_OK; // a segment could not be issued: nothing more is
    WorkerPool workers; // last: its threads finish before anything they use goes
};

} // namespace wmruntime
