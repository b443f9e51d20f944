// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/linux/lavsource/LibavDecoder.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/dshow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace lavsource {

namespace {

// Turns the best audio stream of a file into interleaved PCM of 8, 16 or 24 bits through
// libavformat and libavcodec. Open and Configure fix the output format once, and the conversion
// relies on it afterwards. Read copies from pending_ and calls Refill when that is empty; Refill
// passes packets to the codec until a frame comes out, and Append converts the frame into
// pending_. Seek lands at or before the wanted position and leaves skipUntil_ for Refill to trim
// the surplus. Apart from the atomic clip count nothing here is locked, so callers must keep Read
// and Seek apart.
constexpr LONGLONG kUnitsPerSecond = 10000000; // media time is in 100 ns units

// A libav error in opening a file as the HRESULT of a file's failure: the system's own errors as they are,
// and anything else (no format recognised, no stream, no decoder, nonsense where a header belongs) as a
// file of no type this source reads.
HRESULT OpenFailure(int error) {
    if (error == AVERROR(ENOENT)) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    if (error == AVERROR(EACCES) || error == AVERROR(EPERM)) {
        return E_ACCESSDENIED;
    }
    if (error == AVERROR(ENOMEM)) {
        return E_OUTOFMEMORY;
    }
    if (error == AVERROR(EIO)) {
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    return VFW_E_UNKNOWN_FILE_TYPE;
}

// A read that fails after the start: the audio read so far is kept, and the cause told.
HRESULT FailureOfRead(int error) {
    return error == AVERROR(ENOMEM) ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
}

// The width delivered for a decoded sample format: 8 and 16 bits as they are, anything wider as 24.
WORD DeliveredBits(AVSampleFormat format) {
    // The packed form is compared, so planar and interleaved variants get the same width. 32 and
    // 64 bit integers, float and double fall to the default.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return 8;
    case AV_SAMPLE_FMT_S16:
        return 16;
    default:
        return 24;
    }
}

// Writes the low byte first, as WAVE PCM has it: -2 in three bytes is FE FF FF.
void PutSample(BYTE* out, int32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = BYTE(uint32_t(value) >> (8 * i));
    }
}

} // namespace

std::unique_ptr<LibavDecoder> LibavDecoder::Open(const std::string& hostPath, HRESULT* hr) {
    // Owned from the start, so each failure below frees what was opened or allocated up to then.
    std::unique_ptr<LibavDecoder> decoder(new LibavDecoder());
    // Only the file's own format and codec are of interest; nothing but log lines of errors.
    av_log_set_level(AV_LOG_QUIET);
    int error = avformat_open_input(&decoder->container_, hostPath.c_str(), nullptr, nullptr);
    if (error < 0) {
        *hr = OpenFailure(error);
        return nullptr;
    }
    if (!decoder->Configure(hr)) {
        return nullptr;
    }
    return decoder;
}

bool LibavDecoder::Configure(HRESULT* hr) {
    // Reads some packets ahead to learn parameters that the header may not give.
    int error = avformat_find_stream_info(container_, nullptr);
    if (error < 0) {
        *hr = OpenFailure(error);
        return false;
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(container_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // A stream without a decoder in this libav build is refused like a file without audio.
    if (stream_ < 0 || !decoder) {
        *hr = VFW_E_UNKNOWN_FILE_TYPE;
        return false;
    }
    const AVStream* stream = container_->streams[stream_];
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_) {
        *hr = E_OUTOFMEMORY;
        return false;
    }
    // The stream's parameters have to be in the context before the codec opens, since many codecs
    // need its rate, channels or extra data.
    if ((error = avcodec_parameters_to_context(codec_, stream->codecpar)) < 0 ||
        (error = avcodec_open2(codec_, decoder, nullptr)) < 0) {
        *hr = OpenFailure(error);
        return false;
    }
    const int channels = codec_->ch_layout.nb_channels;
    if (codec_->sample_rate <= 0 || channels <= 0 || channels > 8) {
        *hr = VFW_E_UNKNOWN_FILE_TYPE;
        return false;
    }
    // The demuxer may then drop the other streams' packets itself, such as those of a cover
    // picture. Refill still checks the stream index.
    for (unsigned i = 0; i < container_->nb_streams; ++i) {
        if (int(i) != stream_) {
            container_->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    const WORD bits = DeliveredBits(codec_->sample_fmt);
    WAVEFORMATEX& pcm = format_.Format;
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = WORD(channels);
    pcm.nSamplesPerSec = DWORD(codec_->sample_rate);
    pcm.wBitsPerSample = bits;
    // Six channels of 24 bits make 18 bytes a frame, and at 48000 Hz 864000 bytes a second.
    pcm.nBlockAlign = WORD(channels * bits / 8);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    // Plain WAVE_FORMAT_PCM describes up to two channels and 16 bits; beyond that the extensible
    // form carries the speaker mask and the valid bits.
    if (channels > 2 || bits > 16) {
        AVChannelLayout layout = {};
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
            av_channel_layout_copy(&layout, &codec_->ch_layout);
        } else {
            // A layout not in native order has no mask to pass on, so libav's usual layout for
            // that channel count stands in.
            av_channel_layout_default(&layout, channels);
        }
        pcm.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        pcm.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        format_.Samples.wValidBitsPerSample = bits;
        // FFmpeg's native channel bits are the WAVE speaker positions.
        format_.dwChannelMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? DWORD(layout.u.mask) : 0;
        format_.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        av_channel_layout_uninit(&layout);
    }

    // A length guessed from the bit rate can be far off, so duration_ then keeps its initial
    // value. Otherwise microseconds become 100 ns units: 2500000 gives 25000000.
    if (container_->duration > 0 && container_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        duration_ = av_rescale(container_->duration, kUnitsPerSecond, AV_TIME_BASE);
    }
    return true;
}

// The libav free functions accept null pointers, so this also serves a decoder whose Configure
// failed halfway.
LibavDecoder::~LibavDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&container_);
}

void LibavDecoder::Append(const AVFrame* frame, int64_t skipFrames) {
    const int channels = format_.Format.nChannels;
    const int bytes = format_.Format.wBitsPerSample / 8;
    const AVSampleFormat sampleFormat = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(sampleFormat) != 0;
    const AVSampleFormat packed = av_get_packed_sample_fmt(sampleFormat);
    // A frame of 1024 samples with 300 to skip adds 724; one wholly before the seek target adds
    // nothing.
    const int64_t frames = frame->nb_samples - skipFrames;
    if (frames <= 0) {
        return;
    }
    const size_t start = pending_.size();
    pending_.resize(start + size_t(frames) * size_t(channels * bytes));
    BYTE* out = pending_.data() + start;
    uint64_t clipped = 0;
    for (int64_t i = skipFrames; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c, out += bytes) {
            // Planar audio has one plane per channel, indexed by frame. Packed audio lies in plane
            // 0, where frame 5 of channel 1 in stereo is index 11.
            const int plane = planar ? c : 0;
            const int64_t index = planar ? i : i * channels + c;
            const uint8_t* data = frame->extended_data[plane];
            switch (packed) {
            case AV_SAMPLE_FMT_U8:
                out[0] = data[index];
                break;
            case AV_SAMPLE_FMT_S16:
                PutSample(out, reinterpret_cast<const int16_t*>(data)[index], 2);
                break;
            case AV_SAMPLE_FMT_S32:
                // Keeps the upper 24 bits: 0x12345678 becomes 0x123456. The 64 bit case does the
                // same with a shift of 40.
                PutSample(out, reinterpret_cast<const int32_t*>(data)[index] >> 8, 3);
                break;
            case AV_SAMPLE_FMT_S64:
                PutSample(out, int32_t(reinterpret_cast<const int64_t*>(data)[index] >> 40), 3);
                break;
            default: {
                const double value = packed == AV_SAMPLE_FMT_FLT ? reinterpret_cast<const float*>(data)[index]
                                                                  : reinterpret_cast<const double*>(data)[index];
                // Full scale is 2 to the 23rd: 0.5 gives 4194304 and -1.0 just fits, but 1.0 gives
                // 8388608, one too many, and is clipped and counted. The limits are applied before
                // the cast, as converting an out-of-range double to an integer is undefined.
                double scaled = std::nearbyint(value * 8388608.0);
                if (std::isnan(scaled)) { // silence, and counted with the clipped ones
                    ++clipped;
                    scaled = 0;
                } else if (scaled > 8388607.0 || scaled < -8388608.0) {
                    ++clipped;
                    scaled = scaled > 0 ? 8388607.0 : -8388608.0;
                }
                PutSample(out, int32_t(scaled), 3);
            }
            }
        }
    }
    // Added once per frame; relaxed order is enough, as no other data depends on the count.
    clipped_.fetch_add(clipped, std::memory_order_relaxed);
}

// Returns true once pending_ holds unread audio, false at the end of the stream or after a failed
// read has been drained.
bool LibavDecoder::Refill() {
    while (!ended_) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            int64_t skip = 0;
            const int64_t pts = frame_->best_effort_timestamp;
            // After a seek to sample 48000, a frame starting at 47616 with 1024 samples loses its
            // first 384 and ends the skipping. A frame that ends before the target is dropped
            // whole, and the next one is tried.
            if (skipUntil_ >= 0 && pts != AV_NOPTS_VALUE) {
                const AVStream* stream = container_->streams[stream_];
                const int64_t first = av_rescale_q(pts, stream->time_base, AVRational{1, codec_->sample_rate});
                skip = skipUntil_ > first ? skipUntil_ - first : 0;
                if (skip < frame_->nb_samples) {
                    skipUntil_ = -1;
                }
            }
            Append(frame_, skip);
            av_frame_unref(frame_);
            if (pending_.size() > pendingOffset_) {
                return true;
            }
            continue;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        // The decoder wants more (a frame it could not make is left out; the length then tells what is
        // missing).
        if (draining_) {
            ended_ = true;
            break;
        }
        const int read = av_read_frame(container_, packet_);
        if (read < 0) {
            // A plain end of file is no failure. Either way the codec is drained with a null
            // packet, so that frames it still holds are delivered.
            if (read != AVERROR_EOF) {
                readFailure_ = FailureOfRead(read);
            }
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped like a damaged frame.
            avcodec_send_packet(codec_, packet_);
        }
        // The packet is reused, so its data is released whichever stream it belonged to.
        av_packet_unref(packet_);
    }
    return false;
}

size_t LibavDecoder::Read(BYTE* buffer, size_t bytes) {
    const size_t frameBytes = format_.Format.nBlockAlign;
    // Whole frames only: 1000 bytes at 6 a frame become 996. A result below that means the audio
    // ran out, and ReadFailure tells whether an error was the cause.
    bytes -= bytes % frameBytes;
    size_t written = 0;
    while (written < bytes) {
        // A frame larger than the buffer stays in pending_ for later calls, and more is decoded
        // only once it is used up.
        if (pendingOffset_ == pending_.size()) {
            pending_.clear();
            pendingOffset_ = 0;
            if (!Refill()) {
                break;
            }
        }
        const size_t take = std::min(bytes - written, pending_.size() - pendingOffset_);
        std::memcpy(buffer + written, pending_.data() + pendingOffset_, take);
        written += take;
        pendingOffset_ += take;
    }
    return written;
}

bool LibavDecoder::Seek(LONGLONG position) {
    const AVStream* stream = container_->streams[stream_];
    const int64_t target = av_rescale_q(position, AVRational{1, int(kUnitsPerSecond)}, stream->time_base);
    // Backward makes it land at or before the target, so the surplus can be trimmed; landing after
    // it would lose audio. On failure the codec and the pending audio are left alone.
    if (av_seek_frame(container_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    // Drops frames from the old position and takes the codec out of draining, so a stream that had
    // ended can be read again.
    avcodec_flush_buffers(codec_);
    pending_.clear();
    pendingOffset_ = 0;
    draining_ = false;
    ended_ = false;
    readFailure_ = S_OK;
    // Kept in samples, the unit Refill compares frame times in: 15000000 at 44100 Hz is sample
    // 66150.
    skipUntil_ = av_rescale(position, codec_->sample_rate, kUnitsPerSecond);
    return true;
}

} // namespace lavsource
