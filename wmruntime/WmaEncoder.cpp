// Windows Media Audio encoding with FFmpeg's wmav2 encoder.
#include "wmruntime/WmaEncoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace wmruntime {

HRESULT WmaEncoder::Create(const CodecFormat& format, std::unique_ptr<WmaEncoder>* encoder) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec) {
        return NS_E_AUDIO_CODEC_NOT_INSTALLED;
    }
    std::unique_ptr<WmaEncoder> created(new WmaEncoder(format));
    created->context = avcodec_alloc_context3(codec);
    created->frame = av_frame_alloc();
    created->packet = av_packet_alloc();
    if (!created->context || !created->frame || !created->packet) {
        return E_OUTOFMEMORY;
    }
    AVCodecContext* context = created->context;
    context->sample_rate = static_cast<int>(format.sampleRate);
    av_channel_layout_default(&context->ch_layout, format.channels);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = format.EncoderBitrate();
    context->time_base = AVRational{1, static_cast<int>(format.sampleRate)};
    if (avcodec_open2(context, codec, nullptr) < 0) {
        return NS_E_INCOMPATIBLE_FORMAT;
    }
    // The table was probed from this encoder; a library that now writes other frames cannot make the file
    // its header describes.
    if (context->block_align != format.blockAlign || context->frame_size != format.frameSamples ||
        static_cast<size_t>(context->extradata_size) != format.codecData.size() ||
        !std::equal(format.codecData.begin(), format.codecData.end(), context->extradata)) {
        return NS_E_INCOMPATIBLE_FORMAT;
    }
    AVFrame* frame = created->frame;
    frame->nb_samples = format.frameSamples;
    frame->format = AV_SAMPLE_FMT_FLTP;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 ||
        av_frame_get_buffer(frame, 0) < 0) {
        return E_OUTOFMEMORY;
    }
    created->pending.assign(format.channels, std::vector<float>());
    *encoder = std::move(created);
    return S_OK;
}

WmaEncoder::WmaEncoder(const CodecFormat& codecFormat) : format(codecFormat) {}

WmaEncoder::~WmaEncoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

HRESULT WmaEncoder::Receive(const FrameSink& sink) {
    for (;;) {
        const int result = avcodec_receive_packet(context, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return S_OK;
        }
        if (result < 0) {
            return E_FAIL;
        }
        // Every frame of this codec is one block; anything else would break the packet layout.
        const bool whole = packet->size == format.blockAlign;
        HRESULT hr = whole ? sink(packet->data) : E_FAIL;
        av_packet_unref(packet);
        if (FAILED(hr)) {
            return hr;
        }
    }
}

// Encodes the first frame's worth of pending samples.
HRESULT WmaEncoder::EncodeFrame(const FrameSink& sink) {
    if (av_frame_make_writable(frame) < 0) {
        return E_OUTOFMEMORY;
    }
    const size_t samples = static_cast<size_t>(format.frameSamples);
    for (WORD channel = 0; channel < format.channels; ++channel) {
        std::vector<float>& plane = pending[channel];
        std::memcpy(frame->extended_data[channel], plane.data(), samples * sizeof(float));
        plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(samples));
    }
    frame->pts = framesSent * format.frameSamples;
    ++framesSent;
    if (avcodec_send_frame(context, frame) < 0) {
        return E_FAIL;
    }
    return Receive(sink);
}

HRESULT WmaEncoder::Encode(const PlanarAudio& audio, const FrameSink& sink) {
    if (audio.size() != format.channels) {
        return E_INVALIDARG;
    }
    if (audio[0].empty()) {
        return S_OK;
    }
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    if (!primed) {
        primed = true;
        for (std::vector<float>& plane : pending) {
            plane.assign(frameSamples, 0.0f);
        }
    }
    for (WORD channel = 0; channel < format.channels; ++channel) {
        pending[channel].insert(pending[channel].end(), audio[channel].begin(), audio[channel].end());
    }
    inputSamples += audio[0].size();
    while (pending[0].size() >= frameSamples) {
        const HRESULT hr = EncodeFrame(sink);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT WmaEncoder::Finish(const FrameSink& sink) {
    // A stream without audio stays without frames.
    if (inputSamples == 0) {
        return S_OK;
    }
    const size_t frameSamples = static_cast<size_t>(format.frameSamples);
    // The partial frame is filled up, and one more frame of silence follows.
    const size_t silence = (frameSamples - pending[0].size() % frameSamples) % frameSamples + frameSamples;
    for (std::vector<float>& plane : pending) {
        plane.resize(plane.size() + silence, 0.0f);
    }
    while (pending[0].size() >= frameSamples) {
        const HRESULT hr = EncodeFrame(sink);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (avcodec_send_frame(context, nullptr) < 0) {
        return E_FAIL;
    }
    return Receive(sink);
}

} // namespace wmruntime
