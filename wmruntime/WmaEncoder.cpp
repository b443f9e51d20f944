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

PlanarAudio WmaEncoder::StartBuffer() {
    PlanarAudio audio = buffers->Take();
    audio.resize(format.channels);
    for (WORD channel = 0; channel < format.channels; ++channel) {
        std::vector<float>& plane = audio[channel];
        plane.clear();
        // Room for the unfinished frame and as much audio as any call brought, so that the buffers do not
        // grow again once each has been round once: the same few blocks serve the whole stream.
        plane.reserve(static_cast<size_t>(format.frameSamples) + largestAppend);
        if (last) {
            const std::vector<float>& from = (*last)[channel];
            plane.insert(plane.end(), from.begin() + static_cast<std::ptrdiff_t>(unfinished), from.end());
        }
    }
    return audio;
}

HRESULT WmaEncoder::Encode(const AudioSource& append) {
    PlanarAudio audio = StartBuffer();
    const size_t carried = audio[0].size();
    HRESULT hr = append(&audio);
    if (SUCCEEDED(hr) && audio.size() != format.channels) {
        hr = E_INVALIDARG;
    }
    const size_t length = SUCCEEDED(hr) ? audio[0].size() : carried;
    if (length == carried) {
        buffers->GiveBack(std::move(audio));
        return hr;
    }
    hr = inputSamples == 0 ? AddSilence(format.leadingFrames) : S_OK;
    inputSamples += length - carried;
    largestAppend = std::max(largestAppend, length - carried);
    // The frames are read where they lie in this audio, so it stays as long as anything reads them, and its
    // unfinished frame starts the next buffer.
    last = buffers->Share(std::move(audio));
    unfinished = 0;
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    std::vector<const float*> planes(format.channels);
    for (; SUCCEEDED(hr) && length - unfinished >= frameSamples; unfinished += frameSamples) {
        for (WORD channel = 0; channel < format.channels; ++channel) {
            planes[channel] = (*last)[channel].data() + unfinished;
        }
        hr = AddFrame(planes.data(), last);
    }
    return hr;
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
    // The unfinished frame is filled up, and the codec's closing silence follows.
    HRESULT hr = S_OK;
    int64_t padded = static_cast<int64_t>(format.closingFrames) * format.frameSamples;
    if ((*last)[0].size() > unfinished) {
        PlanarAudio audio = StartBuffer();
        padded += static_cast<int64_t>(frameSamples - audio[0].size());
        for (std::vector<float>& plane : audio) {
            plane.resize(frameSamples, 0.0f);
        }
        last = buffers->Share(std::move(audio));
        unfinished = frameSamples;
        std::vector<const float*> planes(format.channels);
        for (WORD channel = 0; channel < format.channels; ++channel) {
            planes[channel] = (*last)[channel].data();
        }
        hr = AddFrame(planes.data(), last);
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
