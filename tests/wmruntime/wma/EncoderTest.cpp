// SPDX-License-Identifier: LGPL-2.1-or-later
// Our WMA version 2 encoder against libavcodec's decoder, over a table of the rates and channel counts the
// runtime offers: packets of the format's exact size that decode without a warning or an error to the input
// from its first sample, the same bytes from a repeated run and from a segment's encoder primed as the
// segmented writer primes it, and a higher bit rate never measuring worse.
#include "wmruntime/wma/Encoder.h"

#include <gtest/gtest.h>

#include "wmruntime/wma/FirstPacket.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

using wmruntime::FrameEncoder;
using wmruntime::wma::DescribeStream;
using wmruntime::wma::Encoder;
using wmruntime::wma::FirstPacketStandsAlone;
using wmruntime::wma::PacketTiming;
using Planar = std::vector<std::vector<float>>;
using Packets = std::vector<std::vector<uint8_t>>;

struct Stream {
    int sampleRate;
    int channels;
    int64_t bitRate;
};

// Mono and stereo, long and short frames, with and without the decoder's noise coding.
const Stream kStreams[] = {
    {44100, 2, 128000}, {44100, 2, 64000}, {44100, 2, 32000}, {48000, 2, 192000}, {32000, 1, 48000},
    {22050, 2, 40000},  {16000, 1, 24000}, {11025, 1, 24000},  {8000, 1, 24000},
};

std::string Name(const testing::TestParamInfo<Stream>& info) {
    return std::to_string(info.param.sampleRate) + "_" + std::to_string(info.param.channels) + "ch_" +
           std::to_string(info.param.bitRate / 1000) + "k";
}

enum class Signal { Tones, Noise, Attacks };

// Two tones a channel, hiss, or clicks on silence that call for short blocks.
Planar Generate(Signal signal, int sampleRate, int channels, size_t samples) {
    Planar audio(static_cast<size_t>(channels), std::vector<float>(samples));
    uint32_t seed = 12345;
    for (int c = 0; c < channels; ++c) {
        for (size_t i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<int32_t>(seed) / 2147483648.0;
            double value = 0;
            switch (signal) {
            case Signal::Tones:
                value = 0.3 * std::sin(2 * M_PI * (440 + 110 * c) * t) + 0.1 * std::sin(2 * M_PI * 2500 * t);
                break;
            case Signal::Noise:
                value = 0.2 * noise;
                break;
            case Signal::Attacks: {
                const size_t period = static_cast<size_t>(sampleRate) / 3;
                const size_t since = i % period;
                value = since < 400 ? 0.6 * noise * std::exp(-static_cast<double>(since) / 80.0) : 0.0;
                break;
            }
            }
            audio[static_cast<size_t>(c)][i] = static_cast<float>(value);
        }
    }
    return audio;
}

// Encodes the input's packets from packet `from` to `to` (the last filled up with silence), then drains
// when asked; gives every packet. As a segment's encoder is told: the first `skipped` packets are thrown
// away, and with `kept` those after the next `kept` too.
Packets Encode(const Stream& stream, const PacketTiming& timing, const Planar& audio, int from, int to, bool drain,
               int skipped = 0, int kept = -1) {
    std::unique_ptr<FrameEncoder> encoder;
    EXPECT_EQ(Encoder::Create(stream.sampleRate, stream.channels, stream.bitRate, &encoder), S_OK);
    EXPECT_EQ(encoder->SkipPackets(skipped), skipped);
    if (kept >= 0) {
        encoder->EndAfter(skipped + kept);
    }
    Packets packets;
    const FrameEncoder::PacketSink sink = [&](const BYTE* packet) {
        packets.emplace_back(packet, packet + timing.blockAlign);
        return S_OK;
    };
    const size_t packetSamples = static_cast<size_t>(timing.frameLength) * timing.framesPerPacket;
    Planar padded = audio;
    for (std::vector<float>& plane : padded) {
        plane.resize(std::max(plane.size(), static_cast<size_t>(to) * packetSamples), 0.0f);
    }
    for (int p = from; p < to; ++p) {
        std::vector<const float*> planes;
        for (const std::vector<float>& plane : padded) {
            planes.push_back(plane.data() + static_cast<size_t>(p) * packetSamples);
        }
        EXPECT_EQ(encoder->Encode(planes.data(), p, sink), S_OK);
    }
    if (drain) {
        const int64_t silence = static_cast<int64_t>(to) * packetSamples - static_cast<int64_t>(audio[0].size());
        EXPECT_EQ(encoder->Drain(std::max<int64_t>(silence, 0), sink), S_OK);
    }
    return packets;
}

// Packets of input that a stream of `samples` fills.
int PacketsFor(const PacketTiming& timing, size_t samples) {
    const size_t packetSamples = static_cast<size_t>(timing.frameLength) * timing.framesPerPacket;
    return static_cast<int>((samples + packetSamples - 1) / packetSamples);
}

int warnings = 0;
void CountWarnings(void*, int level, const char*, va_list) {
    if (level <= AV_LOG_WARNING) {
        ++warnings;
    }
}

// libavcodec's decoding of the packets, planar; counts its warnings and errors in `warnings`.
Planar Decode(const Stream& stream, const PacketTiming& timing, const Packets& packets) {
    av_log_set_callback(CountWarnings);
    warnings = 0;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_WMAV2);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    context->sample_rate = stream.sampleRate;
    context->pkt_timebase = AVRational{1, stream.sampleRate};
    av_channel_layout_default(&context->ch_layout, stream.channels);
    context->bit_rate = stream.bitRate;
    context->block_align = timing.blockAlign;
    context->extradata = static_cast<uint8_t*>(av_mallocz(timing.codecData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(timing.codecData.begin(), timing.codecData.end(), context->extradata);
    context->extradata_size = static_cast<int>(timing.codecData.size());
    Planar decoded(static_cast<size_t>(stream.channels));
    EXPECT_EQ(avcodec_open2(context, decoder, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t start = 0;
    // The packets, timed as a demuxer times them (the decoder's start-up skip adjusts the times), and the end
    // of the stream, which gives what the decoder still holds.
    for (size_t p = 0; p <= packets.size(); ++p) {
        if (p < packets.size()) {
            av_new_packet(packet, static_cast<int>(packets[p].size()));
            std::copy(packets[p].begin(), packets[p].end(), packet->data);
            packet->pts = start;
            start += static_cast<int64_t>(timing.frameLength) * (packets[p][0] & 0x0F);
            EXPECT_EQ(avcodec_send_packet(context, packet), 0);
            av_packet_unref(packet);
        } else {
            EXPECT_EQ(avcodec_send_packet(context, nullptr), 0);
        }
        while (avcodec_receive_frame(context, frame) == 0) {
            for (int c = 0; c < stream.channels; ++c) {
                const float* plane = reinterpret_cast<const float*>(frame->extended_data[c]);
                decoded[static_cast<size_t>(c)].insert(decoded[static_cast<size_t>(c)].end(), plane, plane + frame->nb_samples);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    av_log_set_callback(av_log_default_callback);
    return decoded;
}

// Mean over 1024-sample stretches of the input's energy over the error's, in dB, where the input is not
// silent; the decoded audio taken as lined up with the input from its first sample.
double SegmentalSnr(const Planar& input, const Planar& decoded) {
    double sum = 0;
    int stretches = 0;
    const size_t length = std::min(input[0].size(), decoded[0].size());
    for (size_t at = 0; at + 1024 <= length; at += 1024) {
        double signal = 0;
        double error = 0;
        for (size_t c = 0; c < input.size(); ++c) {
            for (size_t i = at; i < at + 1024; ++i) {
                signal += static_cast<double>(input[c][i]) * input[c][i];
                error += (static_cast<double>(input[c][i]) - decoded[c][i]) * (input[c][i] - decoded[c][i]);
            }
        }
        if (signal > 1e-6) {
            sum += 10 * std::log10(signal / std::max(error, 1e-12));
            ++stretches;
        }
    }
    return stretches ? sum / stretches : 0;
}

class OwnEncoder : public testing::TestWithParam<Stream> {
protected:
    void SetUp() override { ASSERT_TRUE(DescribeStream(GetParam().sampleRate, GetParam().channels, GetParam().bitRate, &timing)); }
    size_t PacketSamples() const { return static_cast<size_t>(timing.frameLength) * timing.framesPerPacket; }
    PacketTiming timing;
};

TEST_P(OwnEncoder, DecodesToTheInputWithoutAWarning) {
    const Stream& stream = GetParam();
    const size_t packetSamples = PacketSamples();
    const size_t frameLength = static_cast<size_t>(timing.frameLength);
    const size_t packets = std::max<size_t>(6, 2 * static_cast<size_t>(stream.sampleRate) / packetSamples);
    // Streams that end with a whole packet, one sample into one, and part way through a frame of one; and a
    // stream shorter than a packet.
    const size_t lengths[] = {packets * packetSamples, packets * packetSamples + 1,
                              packets * packetSamples + 2 * frameLength + frameLength / 3,
                              packetSamples - frameLength / 2};
    for (Signal signal : {Signal::Tones, Signal::Attacks}) {
        for (size_t length : lengths) {
            const Planar input = Generate(signal, stream.sampleRate, stream.channels, length);
            const int inputPackets = PacketsFor(timing, length);
            const Packets encoded = Encode(stream, timing, input, 0, inputPackets, true);
            ASSERT_GE(encoded.size(), static_cast<size_t>(inputPackets)) << length;
            int begins = 0; // frames before the packet
            for (size_t p = 0; p < encoded.size(); ++p) {
                // The superframe header: its frame count and no bit of the packet before. The first packet
                // holds frames that decode cleanly alone, those up to the end of the second packet of input
                // the rest; then packets hold framesPerPacket, the last only as many as the end needs.
                const int frames = encoded[p][0] & 0x0F;
                const int perPacket = timing.framesPerPacket;
                if (p == 0) {
                    ASSERT_TRUE(FirstPacketStandsAlone(frames)) << frames << " frames, " << length;
                    ASSERT_LE(frames, 2 * perPacket) << length;
                } else if (p + 1 < encoded.size()) {
                    ASSERT_EQ(begins < 2 * perPacket ? perPacket - begins % perPacket : perPacket, frames) << length;
                } else {
                    ASSERT_GE(frames, 1) << length;
                    ASSERT_LE(begins % perPacket + frames, perPacket) << length;
                }
                ASSERT_EQ(encoded[p][1], 0);
                begins += frames;
            }
            const Planar decoded = Decode(stream, timing, encoded);
            EXPECT_EQ(warnings, 0) << length;
            ASSERT_GE(decoded[0].size(), length) << "every input sample decoded";
            EXPECT_LE(decoded[0].size(), length + 2 * frameLength) << "little past the input";
            EXPECT_GT(SegmentalSnr(input, decoded), 6.0) << "lined up from the first sample, " << length;
        }
    }
}

TEST_P(OwnEncoder, GivesTheSameBytesAgainAndInSegments) {
    const Stream& stream = GetParam();
    const int packets = 8;
    for (Signal signal : {Signal::Attacks, Signal::Tones}) {
        const Planar input = Generate(signal, stream.sampleRate, stream.channels, packets * PacketSamples());
        const Packets whole = Encode(stream, timing, input, 0, packets, true);
        EXPECT_TRUE(Encode(stream, timing, input, 0, packets, true) == whole);
        // A segment's encoder sees its priming packets of input before and the lookahead after, as the
        // segmented writer gives them; the packets it writes for the segment are the whole stream's, whether
        // it writes the priming packets too or is told which it writes. The stream's first packet may hold
        // frames of the next packet's input, and the masking of the second starts from them.
        for (int segment = 0; segment + timing.lookaheadPackets < packets; ++segment) {
            const int from = std::max(0, segment - timing.primingPackets);
            const int to = segment + 1 + timing.lookaheadPackets;
            const Packets all = Encode(stream, timing, input, from, to, false);
            ASSERT_GT(all.size(), static_cast<size_t>(segment - from));
            EXPECT_TRUE(all[static_cast<size_t>(segment - from)] == whole[static_cast<size_t>(segment)]) << "packet " << segment;
            const Packets own = Encode(stream, timing, input, from, to, false, segment - from, 1);
            ASSERT_EQ(own.size(), 1u);
            EXPECT_TRUE(own[0] == whole[static_cast<size_t>(segment)]) << "packet " << segment << " alone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, OwnEncoder, testing::ValuesIn(kStreams), Name);

// Of the packets around its own, a segment's encoder keeps only the input their encoding reads. At a low
// rate the bandwidth limit reads farthest: the spectra of four frames before the packet, the first reaching
// two frames back, and of up to four after it. Treble in the first or the last frame of input it reads
// decides whether the packet codes its top, and the segment still writes the whole stream's packet: with
// a frame fewer kept either side it would not.
TEST(OwnEncoderSegments, KeepTheFarthestInputTheBandwidthLimitReads) {
    const Stream stream = {44100, 2, 64000};
    PacketTiming timing;
    ASSERT_TRUE(DescribeStream(stream.sampleRate, stream.channels, stream.bitRate, &timing));
    const size_t frameLength = static_cast<size_t>(timing.frameLength);
    const size_t packetSamples = frameLength * static_cast<size_t>(timing.framesPerPacket);
    const int segment = 3;
    const int from = segment - timing.primingPackets;
    ASSERT_GE(from, 0);
    const int packets = segment + 1 + timing.lookaheadPackets;
    const size_t start = static_cast<size_t>(segment) * packetSamples;
    const size_t after = std::min(4, timing.framesPerPacket) - 1;
    const struct {
        const char* where;
        size_t at; // the treble's first sample
    } cases[] = {{"before", start - 6 * frameLength}, {"after", start + packetSamples + (after - 1) * frameLength}};
    const Planar plain = Generate(Signal::Tones, stream.sampleRate, stream.channels, packets * packetSamples);
    const Packets without = Encode(stream, timing, plain, 0, packets, true);
    for (const auto& c : cases) {
        Planar input = plain;
        for (std::vector<float>& plane : input) {
            for (size_t i = c.at; i < c.at + frameLength; ++i) {
                plane[i] += static_cast<float>(0.3 * std::sin(2 * M_PI * 12000 * static_cast<double>(i) / stream.sampleRate));
            }
        }
        const Packets whole = Encode(stream, timing, input, 0, packets, true);
        EXPECT_FALSE(whole[segment] == without[segment]) << c.where << ": the treble changes the packet";
        const Packets own = Encode(stream, timing, input, from, packets, false, segment - from, 1);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_TRUE(own[0] == whole[segment]) << c.where;
    }
}

// A higher bit rate never measures worse, on every signal, to within half a dB: the encoder spends bits where
// the mask asks, which the signal-to-noise ratio follows only roughly.
TEST(OwnEncoderRates, HigherRatesNeverMeasureWorse) {
    const int64_t rates[] = {48000, 64000, 96000, 128000};
    for (Signal signal : {Signal::Tones, Signal::Noise, Signal::Attacks}) {
        double last = -100;
        for (int64_t rate : rates) {
            const Stream stream = {44100, 2, rate};
            PacketTiming timing;
            ASSERT_TRUE(DescribeStream(44100, 2, rate, &timing));
            const size_t packetSamples = static_cast<size_t>(timing.frameLength) * timing.framesPerPacket;
            const int packets = static_cast<int>(44100 / packetSamples) + 2;
            const Planar input = Generate(signal, 44100, 2, packets * packetSamples);
            const double snr = SegmentalSnr(input, Decode(stream, timing, Encode(stream, timing, input, 0, packets, true)));
            EXPECT_GE(snr, last - 0.5) << rate << " b/s, signal " << static_cast<int>(signal);
            last = snr;
        }
    }
}

// The amplitude of a sine at hz in the first channel, over whole seconds from the second packet on.
double Amplitude(const Planar& audio, int sampleRate, double hz, size_t from) {
    double in = 0;
    double quadrature = 0;
    const size_t to = from + (audio[0].size() - from) / static_cast<size_t>(sampleRate) * static_cast<size_t>(sampleRate);
    for (size_t i = from; i < to; ++i) {
        in += audio[0][i] * std::sin(2 * M_PI * hz * static_cast<double>(i) / sampleRate);
        quadrature += audio[0][i] * std::cos(2 * M_PI * hz * static_cast<double>(i) / sampleRate);
    }
    return 2 * std::sqrt(in * in + quadrature * quadrature) / static_cast<double>(to - from);
}

// At low rates what lies far below the spectrum's lower part is left out for the bands that are heard; at
// higher rates it is coded.
TEST(OwnEncoderRates, LowRatesLeaveOutAFaintTop) {
    const struct {
        int64_t bitRate;
        bool topKept;
    } cases[] = {{64000, false}, {128000, true}};
    const double kTopHz = 14000;
    const double kTopAmplitude = 0.002; // 33 dB below the tones under it per coefficient
    for (const auto& c : cases) {
        const Stream stream = {44100, 2, c.bitRate};
        PacketTiming timing;
        ASSERT_TRUE(DescribeStream(44100, 2, c.bitRate, &timing));
        const size_t packetSamples = static_cast<size_t>(timing.frameLength) * timing.framesPerPacket;
        const int packets = static_cast<int>(2 * 44100 / packetSamples) + 2;
        Planar input = Generate(std::getenv("QA") ? Signal::Attacks : Signal::Tones, 44100, 2, packets * packetSamples);
        for (std::vector<float>& plane : input) {
            for (size_t i = 0; i < plane.size(); ++i) {
                plane[i] += static_cast<float>(kTopAmplitude * std::sin(2 * M_PI * kTopHz * static_cast<double>(i) / 44100));
            }
        }
        const Planar decoded = Decode(stream, timing, Encode(stream, timing, input, 0, packets, true));
        const double top = Amplitude(decoded, 44100, kTopHz, packetSamples);
        EXPECT_NEAR(Amplitude(decoded, 44100, 440, packetSamples), 0.3, 0.03) << c.bitRate << " b/s";
        if (c.topKept) {
            EXPECT_NEAR(top, kTopAmplitude, kTopAmplitude / 4) << c.bitRate << " b/s";
        } else {
            EXPECT_LT(top, kTopAmplitude / 10) << c.bitRate << " b/s";
        }
    }
}

} // namespace
