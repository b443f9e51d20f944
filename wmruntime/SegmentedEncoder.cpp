// SPDX-License-Identifier: LGPL-2.1-or-later
// Segment-parallel encoding.
#include "wmruntime/SegmentedEncoder.h"

#include <algorithm>
#include <cassert>

#include "platform/ComGuard.h"
#include "wmruntime/wma/Codecs.h"

namespace wmruntime {

namespace {

// Segments that hold audio, being encoded or queued: one per thread being encoded and as many again
// queued, so that while the caller encodes one, each worker that finishes finds the next one ready.
// Finished segments hold only their bytes, and twice as many again may wait for the hand-over: one that
// runs long (its thread taken by other work on a busy machine) holds back the file, not the encoding of
// those after it.
InOrderHandOver::Room RoomInFlight(unsigned threads) {
    return {4 * uint64_t{threads}, 2 * uint64_t{threads}};
}

// Until every segment is handed over.
const InOrderHandOver::Room kAllHandedOver = {1};

} // namespace

int SegmentedEncoder::FramesPerSegment(const CodecFormat& format, int segmentSamples) {
    return std::max(1, segmentSamples / std::max(1, format.frameSamples));
}

HRESULT SegmentedEncoder::Create(const CodecFormat& format, unsigned threads, int segmentSamples,
                                 InOrderHandOver::Sink sink, std::unique_ptr<SegmentedEncoder>* encoder) {
    if (threads < 1 || segmentSamples < 1) {
        return E_INVALIDARG;
    }
    const int segmentFrames = FramesPerSegment(format, segmentSamples);
    std::unique_ptr<SegmentedEncoder> created(
        new SegmentedEncoder(format, segmentFrames, RoomInFlight(threads), std::move(sink)));
    // The first segment's context answers for the format now; the others open with their thread's first
    // segment, so a short stream opens no more of them than it uses.
    HRESULT hr = format.codec->create(format, &created->streamStart);
    created->codecs.resize(threads);
    if (SUCCEEDED(hr)) {
        // The caller's context is the last, the worker number the pool gives the jobs the caller runs.
        hr = created->workers.Start(threads - 1);
    }
    if (FAILED(hr)) {
        return hr;
    }
    created->current = created->NewSegment(0, 0, 0);
    *encoder = std::move(created);
    return S_OK;
}

SegmentedEncoder::SegmentedEncoder(const CodecFormat& codecFormat, int framesPerSegment,
                                   InOrderHandOver::Room room, InOrderHandOver::Sink sink)
    : format(codecFormat), segmentFrames(framesPerSegment), inFlight(room), handOver(std::move(sink)) {}

std::unique_ptr<SegmentedEncoder::Segment> SegmentedEncoder::NewSegment(uint64_t number, int64_t firstFrame,
                                                                        int primed) const {
    std::unique_ptr<Segment> segment(new Segment{number, firstFrame, primed, false, 0, 0, {}, {}});
    const size_t frames = static_cast<size_t>(segmentFrames + format.primingFrames + format.lookaheadFrames);
    segment->planes.reserve(frames * format.channels);
    segment->owners.reserve(frames);
    return segment;
}

HRESULT SegmentedEncoder::Add(const float* const* planes, const AudioOwner& owner) {
    assert(!finished && "no frames after the end of the stream");
    if (FAILED(broken)) {
        return broken;
    }
    current->planes.insert(current->planes.end(), planes, planes + format.channels);
    current->owners.push_back(owner);
    ++framesAdded;
    if (OwnFrames() < segmentFrames + format.lookaheadFrames) {
        return S_OK;
    }
    return Issue(false, segmentFrames);
}

HRESULT SegmentedEncoder::AwaitRoom(InOrderHandOver::Room room) {
    // Only this thread posts, so once the queue is empty every segment in flight is on a worker.
    while (!handOver.HasRoom(issued, room) && workers.RunOne()) {
    }
    return handOver.WaitForRoom(issued, room);
}

HRESULT SegmentedEncoder::Issue(bool last, int kept, int64_t padded) {
    if (FAILED(broken)) {
        return broken;
    }
    // Waiting here, before the next segment is made, is what bounds the memory in flight.
    HRESULT hr = AwaitRoom(inFlight);
    if (FAILED(hr)) {
        return hr;
    }
    // Out of memory part way, the segment may be lost: nothing more is issued, and the file ends before it.
    hr = GuardedCall([&] { return Post(last, kept, padded); });
    if (FAILED(hr)) {
        broken = hr;
    }
    return hr;
}

HRESULT SegmentedEncoder::Post(bool last, int kept, int64_t padded) {
    // What allocates comes before anything changes hands.
    std::unique_ptr<Segment> next;
    if (!last) {
        // The next segment opens with the frames that prime its context, the end of this one's, and holds
        // the frames after this one's own that are already here.
        const int64_t nextOwn = current->firstFrame + current->primed + kept;
        const int primed = static_cast<int>(std::min<int64_t>(format.primingFrames, nextOwn));
        const int64_t from = nextOwn - primed;
        next = NewSegment(current->number + 1, from, primed);
        const std::ptrdiff_t skip = static_cast<std::ptrdiff_t>(from - current->firstFrame);
        next->owners.assign(current->owners.begin() + skip, current->owners.end());
        next->planes.assign(current->planes.begin() + skip * format.channels, current->planes.end());
    }
    current->last = last;
    current->padded = padded;
    current->kept = kept;
    std::shared_ptr<Segment> segment(std::move(current));
    current = std::move(next);
    std::shared_ptr<FrameEncoder> fresh;
    if (segment->number == 0) {
        fresh = std::move(streamStart);
    }
    workers.Post([this, segment, fresh](unsigned worker) mutable {
        const HRESULT failure = handOver.Failure();
        EncodedSegment encoded;
        if (FAILED(failure)) {
            // The file ends before this segment; encoding it would be wasted.
            encoded.result = failure;
        } else {
            // A worker's failure, out of memory too, is the writer's: it ends the file before this segment.
            encoded.result = GuardedCall([&] {
                std::unique_ptr<FrameEncoder>& own = codecs[worker];
                if (!fresh && !own) {
                    const HRESULT opened = format.codec->create(format, &own);
                    if (FAILED(opened)) {
                        return opened;
                    }
                }
                encoded = Encode(fresh ? *fresh : *own, *segment);
                return encoded.result;
            });
        }
        // The audio goes back before the hand-over, which may write many segments to the file.
        const uint64_t number = segment->number;
        segment.reset();
        fresh.reset();
        handOver.Complete(number, std::move(encoded));
    });
    ++issued;
    return S_OK;
}

EncodedSegment SegmentedEncoder::Encode(FrameEncoder& codec, const Segment& segment) const {
    EncodedSegment encoded;
    codec.Restart();
    const size_t blockAlign = format.blockAlign;
    encoded.frames.reserve(static_cast<size_t>(segment.kept) * blockAlign);
    // Packets come in frame order: first those of the priming frames (unless the codec skips them), then the
    // segment's own; any after those belong to the next segment. Which is which the audio each carries tells.
    const int64_t frameSamples = format.frameSamples;
    const int64_t ownFrom = segment.primed * frameSamples;
    const int64_t ownTo = (segment.primed + segment.kept) * frameSamples;
    int64_t samples = codec.SkipPackets(segment.primed) * frameSamples;
    if (!segment.last) {
        codec.EndAfter(segment.primed + segment.kept);
    }
    const FrameEncoder::PacketSink sink = [&](const BYTE* packet) {
        const int64_t at = samples;
        samples += format.PacketSamples(packet);
        // The last segment's encoder ends the stream with as many packets as it needs.
        if (at >= ownFrom && (segment.last || at < ownTo)) {
            encoded.frames.insert(encoded.frames.end(), packet, packet + blockAlign);
            ++encoded.count;
        }
        return S_OK;
    };
    for (int frame = 0; frame < segment.Frames() && SUCCEEDED(encoded.result); ++frame) {
        const float* const* planes = segment.planes.data() + static_cast<size_t>(frame) * format.channels;
        encoded.result = codec.Encode(planes, segment.firstFrame + frame, sink);
    }
    if (SUCCEEDED(encoded.result) && segment.last) {
        encoded.result = codec.Drain(segment.padded, sink);
    }
    return encoded;
}

HRESULT SegmentedEncoder::Flush() {
    // Frames whose lookahead has not arrived stay for the next segment.
    const int ready = !finished && current ? OwnFrames() - format.lookaheadFrames : 0;
    const HRESULT hr = ready > 0 ? Issue(false, ready) : S_OK;
    // Even when that failed the segments in flight are waited for: the file is finished after this.
    const HRESULT waited = AwaitRoom(kAllHandedOver);
    return FAILED(hr) ? hr : waited;
}

HRESULT SegmentedEncoder::Finish(int64_t paddedSamples) {
    // A stream without frames has no segment to end.
    const HRESULT hr = !finished && framesAdded > 0 && current ? Issue(true, OwnFrames(), paddedSamples) : S_OK;
    finished = true;
    const HRESULT waited = AwaitRoom(kAllHandedOver);
    return FAILED(hr) ? hr : waited;
}

} // namespace wmruntime
