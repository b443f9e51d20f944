// SPDX-License-Identifier: LGPL-2.1-or-later
// Segment-parallel encoding.
#include "wmruntime/SegmentedEncoder.h"

#include <algorithm>
#include <cassert>

#include "platform/ComGuard.h"
#include "wmruntime/wma/Codecs.h"

namespace wmruntime {

namespace {

// One segment per worker being encoded and half as many again queued or waiting for the hand-over, so that
// a worker that finishes finds the next one ready while a slow segment holds the others back; counted in
// samples of segments that hold segmentSamples, so where the frames that prime a segment and those it looks
// ahead to make it hold more, fewer are in flight, though never fewer than one per worker and one more.
uint64_t SegmentsInFlight(const CodecFormat& format, unsigned threads, int segmentSamples, int segmentFrames) {
    const uint64_t nominal = threads + threads / 2 + 1;
    const uint64_t held =
        static_cast<uint64_t>(segmentFrames + format.primingFrames + format.lookaheadFrames) * format.frameSamples;
    const uint64_t fitting = (nominal * static_cast<uint64_t>(segmentSamples) + held - 1) / held;
    return std::clamp<uint64_t>(fitting, threads + 1, nominal);
}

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
    std::unique_ptr<SegmentedEncoder> created(new SegmentedEncoder(
        format, segmentFrames, SegmentsInFlight(format, threads, segmentSamples, segmentFrames), std::move(sink)));
    HRESULT hr = format.codec->create(format, &created->streamStart);
    created->codecs.resize(threads);
    for (unsigned worker = 0; worker < threads && SUCCEEDED(hr); ++worker) {
        hr = format.codec->create(format, &created->codecs[worker]);
    }
    if (SUCCEEDED(hr)) {
        hr = created->workers.Start(threads);
    }
    if (FAILED(hr)) {
        return hr;
    }
    created->current = created->NewSegment(0, 0, 0);
    *encoder = std::move(created);
    return S_OK;
}

SegmentedEncoder::SegmentedEncoder(const CodecFormat& codecFormat, int framesPerSegment, uint64_t inFlight,
                                   InOrderHandOver::Sink sink)
    : format(codecFormat), segmentFrames(framesPerSegment), segmentsInFlight(inFlight),
      handOver(std::move(sink)) {}

std::unique_ptr<SegmentedEncoder::Segment> SegmentedEncoder::NewSegment(uint64_t number, int64_t firstFrame,
                                                                        int primed) {
    std::unique_ptr<Segment> segment(new Segment{number, firstFrame, primed, false, 0, 0, 0, {}});
    {
        std::lock_guard<std::mutex> guard(sparesLock);
        if (!spares.empty()) {
            segment->samples = std::move(spares.back());
            spares.pop_back();
        }
    }
    const size_t capacity =
        static_cast<size_t>(segmentFrames + format.primingFrames + format.lookaheadFrames) * format.frameSamples;
    segment->samples.resize(format.channels);
    for (std::vector<float>& plane : segment->samples) {
        plane.clear();
        plane.reserve(capacity);
    }
    return segment;
}

void SegmentedEncoder::GiveBack(PlanarAudio samples) {
    std::lock_guard<std::mutex> guard(sparesLock);
    // A buffer that finds no room is freed instead; the next segment allocates its own.
    GuardedCall([&] {
        spares.push_back(std::move(samples));
        return S_OK;
    });
}

HRESULT SegmentedEncoder::Add(const float* const* planes) {
    assert(!finished && "no frames after the end of the stream");
    if (FAILED(broken)) {
        return broken;
    }
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    for (WORD channel = 0; channel < format.channels; ++channel) {
        current->samples[channel].insert(current->samples[channel].end(), planes[channel],
                                         planes[channel] + frameSamples);
    }
    ++current->frames;
    ++framesAdded;
    if (OwnFrames() < segmentFrames + format.lookaheadFrames) {
        return S_OK;
    }
    return Issue(false, segmentFrames);
}

HRESULT SegmentedEncoder::Issue(bool last, int kept, int64_t padded) {
    if (FAILED(broken)) {
        return broken;
    }
    // Waiting here, before the next segment is made, is what bounds the memory in flight.
    HRESULT hr = handOver.WaitForRoom(issued, segmentsInFlight);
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
        const size_t frameSamples = static_cast<size_t>(format.frameSamples);
        const size_t skip = static_cast<size_t>(from - current->firstFrame) * frameSamples;
        for (WORD channel = 0; channel < format.channels; ++channel) {
            const std::vector<float>& plane = current->samples[channel];
            next->samples[channel].assign(plane.begin() + static_cast<std::ptrdiff_t>(skip), plane.end());
        }
        next->frames = static_cast<int>(framesAdded - from);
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
    workers.Post([this, segment, fresh](unsigned worker) {
        FrameEncoder& codec = fresh ? *fresh : *codecs[worker];
        const HRESULT failure = handOver.Failure();
        EncodedSegment encoded;
        if (FAILED(failure)) {
            // The file ends before this segment; encoding it would be wasted.
            encoded.result = failure;
        } else {
            // A worker's failure, out of memory too, is the writer's: it ends the file before this segment.
            encoded.result = GuardedCall([&] {
                encoded = Encode(codec, *segment);
                return encoded.result;
            });
        }
        GiveBack(std::move(segment->samples));
        handOver.Complete(segment->number, std::move(encoded));
    });
    ++issued;
    return S_OK;
}

EncodedSegment SegmentedEncoder::Encode(FrameEncoder& codec, const Segment& segment) const {
    EncodedSegment encoded;
    codec.Restart();
    const size_t blockAlign = format.blockAlign;
    encoded.frames.reserve(static_cast<size_t>(segment.kept) * blockAlign);
    // Packets come in frame order: first those of the priming frames, then the segment's own; any after
    // those belong to the next segment.
    int64_t packets = 0;
    const FrameEncoder::PacketSink sink = [&](const BYTE* packet) {
        const int64_t index = packets++;
        // The last segment's encoder ends the stream with as many packets as it needs.
        if (index >= segment.primed && (segment.last || index < segment.primed + segment.kept)) {
            encoded.frames.insert(encoded.frames.end(), packet, packet + blockAlign);
            ++encoded.count;
        }
        return S_OK;
    };
    std::vector<const float*> planes(format.channels);
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    for (int frame = 0; frame < segment.frames && SUCCEEDED(encoded.result); ++frame) {
        for (WORD channel = 0; channel < format.channels; ++channel) {
            planes[channel] = segment.samples[channel].data() + static_cast<size_t>(frame) * frameSamples;
        }
        encoded.result = codec.Encode(planes.data(), segment.firstFrame + frame, sink);
    }
    if (SUCCEEDED(encoded.result) && segment.last) {
        encoded.result = codec.Drain(segment.padded, sink);
    }
    return encoded;
}

HRESULT SegmentedEncoder::WaitForAll() {
    return handOver.WaitForRoom(issued, 1);
}

HRESULT SegmentedEncoder::Flush() {
    // Frames whose lookahead has not arrived stay for the next segment.
    const int ready = !finished && current ? OwnFrames() - format.lookaheadFrames : 0;
    const HRESULT hr = ready > 0 ? Issue(false, ready) : S_OK;
    // Even when that failed the segments in flight are waited for: the file is finished after this.
    const HRESULT waited = WaitForAll();
    return FAILED(hr) ? hr : waited;
}

HRESULT SegmentedEncoder::Finish(int64_t paddedSamples) {
    // A stream without frames has no segment to end.
    const HRESULT hr = !finished && framesAdded > 0 && current ? Issue(true, OwnFrames(), paddedSamples) : S_OK;
    finished = true;
    const HRESULT waited = WaitForAll();
    return FAILED(hr) ? hr : waited;
}

} // namespace wmruntime
