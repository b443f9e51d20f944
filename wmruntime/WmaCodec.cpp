// SPDX-License-Identifier: LGPL-2.1-or-later
// One wmav2 encoder context.
#include "wmruntime/WmaCodec.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace wmruntime {

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

} // namespace

bool WmaCodec::Describe(CodecFormat* format) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec) {
        return false;
    }
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) {
        return false;
    }
    context->sample_rate = static_cast<int>(format->sampleRate);
    av_channel_layout_default(&context->ch_layout, format->channels);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = format->EncoderBitrate();
    if (avcodec_open2(context.get(), codec, nullptr) < 0 || context->block_align <= 0 || context->frame_size <= 0) {
        return false;
    }
    format->blockAlign = static_cast<WORD>(context->block_align);
    format->frameSamples = context->frame_size;
    format->codecData.assign(context->extradata, context->extradata + context->extradata_size);
    // One frame of delay: each frame is coded with the one before it, and decoders drop two at the start.
    format->leadingFrames = 1;
    format->closingFrames = 1;
    format->primingFrames = 1;
    format->lookaheadFrames = 0;
    return true;
}

HRESULT WmaCodec::Create(const CodecFormat& format, std::unique_ptr<WmaCodec>* codec) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!encoder) {
        return NS_E_AUDIO_CODEC_NOT_INSTALLED;
    }
    std::unique_ptr<WmaCodec> created(new WmaCodec(format));
    created->context = avcodec_alloc_context3(encoder);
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
    if (avcodec_open2(context, encoder, nullptr) < 0) {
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
    *codec = std::move(created);
    return S_OK;
}

WmaCodec::WmaCodec(const CodecFormat& codecFormat) : format(codecFormat) {}

WmaCodec::~WmaCodec() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

HRESULT WmaCodec::Receive(const PacketSink& sink) {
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

HRESULT WmaCodec::Encode(const float* const* planes, int64_t frameNumber, const PacketSink& sink) {
    if (av_frame_make_writable(frame) < 0) {
        return E_OUTOFMEMORY;
    }
    const size_t bytes = static_cast<size_t>(format.frameSamples) * sizeof(float);
    for (WORD channel = 0; channel < format.channels; ++channel) {
        std::memcpy(frame->extended_data[channel], planes[channel], bytes);
    }
    frame->pts = frameNumber * format.frameSamples;
    if (avcodec_send_frame(context, frame) < 0) {
        return E_FAIL;
    }
    return Receive(sink);
}

HRESULT WmaCodec::Drain(int64_t, const PacketSink& sink) {
    if (avcodec_send_frame(context, nullptr) < 0) {
        return E_FAIL;
    }
    return Receive(sink);
}

} // namespace wmruntime
