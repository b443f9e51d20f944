// SPDX-License-Identifier: LGPL-2.1-or-later
// Windows Media Audio encoding: framing the stream, on one thread or in segments.
#include "wmruntime/WmaEncoder.h"

#include <algorithm>

#include "wmruntime/wma/Codecs.h"

namespace wmruntime {

HRESULT WmaEncoder::Create(const CodecFormat& format, const EncoderThreading& settings, FrameSink sink,
                           std::unique_ptr<WmaEncoder>* encoder) {
    std::unique_ptr<WmaEncoder> created(new WmaEncoder(format, std::move(sink)));
    const HRESULT hr = settings.threads > 1
                           ? SegmentedEncoder::Create(format, settings.threads, settings.segmentSamples,
                                                      created->sink, &created->segments)
                           : format.codec->create(format, &created->codec);
    if (FAILED(hr)) {
        return hr;
    }
    *encoder = std::move(created);
    return S_OK;
}

WmaEncoder::WmaEncoder(const CodecFormat& codecFormat, FrameSink frameSink)
    : format(codecFormat), sink(std::move(frameSink)),
      packetSink([this](const BYTE* packet) { return sink(packet, 1); }), pending(codecFormat.channels),
      silence(static_cast<size_t>(codecFormat.frameSamples), 0.0f) {}

HRESULT WmaEncoder::AddFrame(const float* const* planes) {
    const int64_t frameNumber = framesAdded++;
    if (segments) {
        return segments->Add(planes);
    }
    return codec->Encode(planes, frameNumber, packetSink);
}

HRESULT WmaEncoder::AddPending() {
    std::vector<const float*> planes(format.channels);
    for (WORD channel = 0; channel < format.channels; ++channel) {
        planes[channel] = pending[channel].data();
    }
    const HRESULT hr = AddFrame(planes.data());
    for (std::vector<float>& plane : pending) {
        plane.clear();
    }
    return hr;
}

HRESULT WmaEncoder::Encode(const PlanarAudio& audio) {
    if (audio.size() != format.channels) {
        return E_INVALIDARG;
    }
    const size_t length = audio[0].size();
    if (length == 0) {
        return S_OK;
    }
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    std::vector<const float*> planes(format.channels, silence.data());
    HRESULT hr = S_OK;
    for (int frame = 0; inputSamples == 0 && frame < format.leadingFrames && SUCCEEDED(hr); ++frame) {
        hr = AddFrame(planes.data());
    }
    inputSamples += length;

    // The frame that an earlier call left unfinished is completed first; then whole frames are taken from
    // the audio where they lie.
    size_t at = 0;
    if (SUCCEEDED(hr) && !pending[0].empty()) {
        at = std::min(length, frameSamples - pending[0].size());
        for (WORD channel = 0; channel < format.channels; ++channel) {
            pending[channel].insert(pending[channel].end(), audio[channel].begin(),
                                    audio[channel].begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (pending[0].size() == frameSamples) {
            hr = AddPending();
        }
    }
    for (; SUCCEEDED(hr) && length - at >= frameSamples; at += frameSamples) {
        for (WORD channel = 0; channel < format.channels; ++channel) {
            planes[channel] = audio[channel].data() + at;
        }
        hr = AddFrame(planes.data());
    }
    if (FAILED(hr)) {
        return hr;
    }
    for (WORD channel = 0; channel < format.channels; ++channel) {
        pending[channel].insert(pending[channel].end(),
                                audio[channel].begin() + static_cast<std::ptrdiff_t>(at),
                                audio[channel].end());
    }
    return S_OK;
}

HRESULT WmaEncoder::Flush() {
    return segments ? segments->Flush() : S_OK;
}

HRESULT WmaEncoder::Finish() {
    // A stream without audio stays without frames.
    if (inputSamples == 0) {
        return Flush();
    }
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    // The partial frame is filled up, and the codec's closing silence follows.
    HRESULT hr = S_OK;
    int64_t padded = static_cast<int64_t>(format.closingFrames) * format.frameSamples;
    if (!pending[0].empty()) {
        padded += static_cast<int64_t>(frameSamples - pending[0].size());
        for (std::vector<float>& plane : pending) {
            plane.resize(frameSamples, 0.0f);
        }
        hr = AddPending();
    }
    const std::vector<const float*> planes(format.channels, silence.data());
    for (int frame = 0; frame < format.closingFrames && SUCCEEDED(hr); ++frame) {
        hr = AddFrame(planes.data());
    }
    if (segments) {
        // Waits for the segments in flight even after a failure: the file is finished after this.
        const HRESULT finished = segments->Finish(padded);
        return FAILED(hr) ? hr : finished;
    }
    return FAILED(hr) ? hr : codec->Drain(padded, packetSink);
}

} // namespace wmruntime
