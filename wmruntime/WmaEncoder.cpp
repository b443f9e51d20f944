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
      packetSink([this](const BYTE* packet) { return sink(packet, 1); }), buffers(AudioBuffers::Create()),
      pending(codecFormat.channels),
      silence(std::make_shared<const std::vector<float>>(static_cast<size_t>(codecFormat.frameSamples), 0.0f)) {}

HRESULT WmaEncoder::AddFrame(const float* const* planes, const SegmentedEncoder::AudioOwner& owner) {
    const int64_t frameNumber = framesAdded++;
    if (segments) {
        return segments->Add(planes, owner);
    }
    return codec->Encode(planes, frameNumber, packetSink);
}

HRESULT WmaEncoder::AddSilence(int frames) {
    const std::vector<const float*> planes(format.channels, silence->data());
    HRESULT hr = S_OK;
    for (int frame = 0; frame < frames && SUCCEEDED(hr); ++frame) {
        hr = AddFrame(planes.data(), silence);
    }
    return hr;
}

HRESULT WmaEncoder::AddPending() {
    // The segments keep the frame; the next one is gathered anew.
    std::shared_ptr<const PlanarAudio> owner;
    if (segments) {
        owner = std::make_shared<const PlanarAudio>(std::move(pending));
        pending.assign(format.channels, std::vector<float>());
    }
    const PlanarAudio& frame = owner ? *owner : pending;
    std::vector<const float*> planes(format.channels);
    for (WORD channel = 0; channel < format.channels; ++channel) {
        planes[channel] = frame[channel].data();
    }
    const HRESULT hr = AddFrame(planes.data(), owner);
    for (std::vector<float>& plane : pending) {
        plane.clear();
    }
    return hr;
}

HRESULT WmaEncoder::Encode(PlanarAudio input) {
    if (input.size() != format.channels) {
        return E_INVALIDARG;
    }
    const size_t length = input[0].size();
    if (length == 0) {
        return S_OK;
    }
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    HRESULT hr = inputSamples == 0 ? AddSilence(format.leadingFrames) : S_OK;
    inputSamples += length;
    // The segments read their frames where they lie in this audio, so it stays as long as they need it.
    std::shared_ptr<const PlanarAudio> owner;
    if (segments) {
        owner = buffers->Share(std::move(input));
    }
    const PlanarAudio& audio = owner ? *owner : input;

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
    std::vector<const float*> planes(format.channels);
    for (; SUCCEEDED(hr) && length - at >= frameSamples; at += frameSamples) {
        for (WORD channel = 0; channel < format.channels; ++channel) {
            planes[channel] = audio[channel].data() + at;
        }
        hr = AddFrame(planes.data(), owner);
    }
    if (FAILED(hr)) {
        return hr;
    }
    for (WORD channel = 0; channel < format.channels; ++channel) {
        pending[channel].insert(pending[channel].end(),
                                audio[channel].begin() + static_cast<std::ptrdiff_t>(at),
                                audio[channel].end());
    }
    if (!owner) {
        buffers->GiveBack(std::move(input));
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
    if (SUCCEEDED(hr)) {
        hr = AddSilence(format.closingFrames);
    }
    if (segments) {
        // Waits for the segments in flight even after a failure: the file is finished after this.
        const HRESULT finished = segments->Finish(padded);
        return FAILED(hr) ? hr : finished;
    }
    return FAILED(hr) ? hr : codec->Drain(padded, packetSink);
}

} // namespace wmruntime
