// SPDX-License-Identifier: LGPL-2.1-or-later
// Every code of the format's tables, proved through libavcodec's decoder: streams that use each code are
// decoded and compared with twins that say the same in other words. A run/level code is proved against the
// same coefficients written as escapes (plain numbers), an exponent code against the same relative band
// scales reached by zero steps, a noise gain change against the same gain as a first gain's plain number. A code with a wrong value or length would have the decoder read something
// else from there on.
#include "wmruntime/wma/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "wmruntime/wma/BitWriter.h"
#include "wmruntime/wma/RunLevelCoder.h"
#include "wmruntime/wma/StreamLayout.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

using namespace wmruntime::wma;

const uint16_t kFlags = kFlagExponentCodes | kFlagBitReservoir | kFlagVariableBlocks;
const int kPacketBytes = 16384;
const int kTotalGain = 40;
const int kWalkLevel = 1000; // escaped: at this gain levels up to 1023 fit

const int kCoded = -1000; // a high band coded as levels, not noise

// One long block of a stereo frame in mid/side: per channel its exponents (coded values), levels, and (where
// the stream has noise coding) per high band the noise gain or kCoded; none given is all coded.
struct BlockContent {
    std::vector<int> exponents[2];
    std::vector<int> levels[2];
    std::vector<int> noise[2];
    bool escapesOnly = false;
};

class StreamBuilder {
public:
    explicit StreamBuilder(const StreamLayout& streamLayout)
        : layout(streamLayout), first(kRunLevelTables[layout.runLevelTable], layout.frameLengthBits),
          side(kRunLevelTables[layout.runLevelTable + 1], layout.frameLengthBits) {}

    // Frames of one block each, in packets of at most 15 frames; a last packet of silence lets the decoder
    // finish the last frame, which it decodes when the next packet arrives.
    std::vector<std::vector<uint8_t>> Packets(std::vector<BlockContent> frames) const {
        frames.push_back(Silence());
        frames.push_back(Silence());
        std::vector<std::vector<uint8_t>> packets;
        for (size_t at = 0; at < frames.size();) {
            const size_t count = std::min<size_t>(std::max<size_t>(2, frames.size() - at), 15);
            BitWriter out;
            out.Put(0, 4);
            out.Put(static_cast<uint32_t>(count), 4);
            out.Put(0, layout.byteOffsetBits + 3);
            for (size_t f = 0; f < count; ++f) {
                const bool pad = at + f >= frames.size();
                WriteFrame(pad ? Silence() : frames[at + f], f == 0, &out);
            }
            EXPECT_LE(out.Size(), 8 * kPacketBytes);
            std::vector<uint8_t> packet(kPacketBytes, 0);
            std::copy(out.Bytes().begin(), out.Bytes().end(), packet.begin());
            packets.push_back(std::move(packet));
            at += count;
        }
        return packets;
    }

    BlockContent Silence() const {
        BlockContent block;
        const size_t bands = layout.blockSizes[0].bandEdges.size() - 1;
        for (int c = 0; c < 2; ++c) {
            block.exponents[c].assign(bands, kFirstExponentBase);
            block.levels[c].assign(static_cast<size_t>(layout.blockSizes[0].codedEnd), 0);
        }
        return block;
    }

private:
    void WriteFrame(const BlockContent& block, bool packetStart, BitWriter* out) const {
        if (packetStart) {
            out->Put(0, layout.blockSizeFieldBits);
            out->Put(0, layout.blockSizeFieldBits);
        }
        out->Put(0, layout.blockSizeFieldBits); // the next block is long too
        out->PutBit(1);                         // mid/side
        out->PutBit(1);
        out->PutBit(1);
        out->Put(kTotalGain - 1, 7);
        const StreamLayout::BlockSize& size = layout.blockSizes[0];
        auto noiseAt = [&](int c, size_t band) { return block.noise[c].empty() ? kCoded : block.noise[c][band]; };
        if (layout.noiseCoding) {
            for (int c = 0; c < 2; ++c) {
                for (size_t band = 0; band < size.highBands.size(); ++band) {
                    out->PutBit(noiseAt(c, band) != kCoded ? 1 : 0);
                }
            }
            for (int c = 0; c < 2; ++c) {
                int previous = kCoded;
                for (size_t band = 0; band < size.highBands.size(); ++band) {
                    const int gain = noiseAt(c, band);
                    if (gain == kCoded) {
                        continue;
                    }
                    if (previous == kCoded) {
                        out->Put(static_cast<uint32_t>(gain + kFirstNoiseGainOffset), kFirstNoiseGainBits);
                    } else {
                        out->Put(kNoiseGainCodes[gain - previous + kNoiseGainCodeOffset]);
                    }
                    previous = gain;
                }
            }
        }
        for (int c = 0; c < 2; ++c) {
            int last = kFirstExponentBase;
            for (int exponent : block.exponents[c]) {
                out->Put(kExponentCodes[exponent - last + kExponentCodeOffset]);
                last = exponent;
            }
        }
        const int levelBits = RunLevelCoder::EscapedLevelBits(kTotalGain);
        for (int c = 0; c < 2; ++c) {
            // The decoder reads no levels for noise bands.
            std::vector<int> levels;
            for (int k = 0, from = size.highBandStart, band = 0; k < static_cast<int>(block.levels[c].size()); ++k) {
                if (k >= size.highBandStart && band < static_cast<int>(size.highBands.size()) && k >= from + size.highBands[static_cast<size_t>(band)]) {
                    from += size.highBands[static_cast<size_t>(band++)];
                }
                if (k < size.highBandStart || noiseAt(c, static_cast<size_t>(band)) == kCoded) {
                    levels.push_back(block.levels[c][static_cast<size_t>(k)]);
                }
            }
            if (!block.escapesOnly) {
                (c == 0 ? first : side).Write(levels.data(), static_cast<int>(levels.size()), levelBits, out);
                continue;
            }
            const RunLevelTable& table = kRunLevelTables[layout.runLevelTable + c];
            int run = 0;
            int lastCoded = -1;
            for (size_t i = 0; i < levels.size(); ++i) {
                if (levels[i] == 0) {
                    ++run;
                    continue;
                }
                out->Put(table.codes[kEscapeCode]);
                out->Put(static_cast<uint32_t>(std::abs(levels[i])), levelBits);
                out->Put(static_cast<uint32_t>(run), layout.frameLengthBits);
                out->PutBit(levels[i] > 0 ? 1 : 0);
                run = 0;
                lastCoded = static_cast<int>(i);
            }
            if (lastCoded + 1 != static_cast<int>(levels.size())) {
                out->Put(table.codes[kEndOfBlockCode]);
            }
        }
    }

    const StreamLayout& layout;
    RunLevelCoder first;
    RunLevelCoder side;
};

// Planar float output of libavcodec's decoder, or empty when it refuses a packet.
std::vector<float> Decode(const StreamLayout& layout, int64_t bitRate, const std::vector<std::vector<uint8_t>>& packets) {
    av_log_set_level(AV_LOG_ERROR); // its start-up notes are not what is tested
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_WMAV2);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    context->sample_rate = layout.sampleRate;
    av_channel_layout_default(&context->ch_layout, layout.channels);
    context->bit_rate = bitRate;
    context->block_align = kPacketBytes;
    uint8_t* extradata = static_cast<uint8_t*>(av_mallocz(10 + AV_INPUT_BUFFER_PADDING_SIZE));
    extradata[4] = static_cast<uint8_t>(layout.flags & 0xFF);
    extradata[5] = static_cast<uint8_t>(layout.flags >> 8);
    context->extradata = extradata;
    context->extradata_size = 10;
    std::vector<float> samples;
    bool failed = avcodec_open2(context, decoder, nullptr) < 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const std::vector<uint8_t>& bytes : packets) {
        if (failed) {
            break;
        }
        av_new_packet(packet, static_cast<int>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        failed = avcodec_send_packet(context, packet) < 0;
        av_packet_unref(packet);
        while (!failed && avcodec_receive_frame(context, frame) == 0) {
            for (int c = 0; c < layout.channels; ++c) {
                const float* plane = reinterpret_cast<const float*>(frame->extended_data[c]);
                samples.insert(samples.end(), plane, plane + frame->nb_samples);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return failed ? std::vector<float>() : samples;
}

// Error energy over signal energy.
double RelativeError(const std::vector<float>& reference, const std::vector<float>& test) {
    double signal = 0;
    double error = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        error += (static_cast<double>(reference[i]) - test[i]) * (static_cast<double>(reference[i]) - test[i]);
    }
    return signal > 0 ? error / signal : 1.0;
}

// A bit rate at 44100 Hz stereo for each pair of run/level tables.
struct TableCase {
    int tables;
    int64_t bitRate;
};
const TableCase kTableCases[] = {{0, 32000}, {2, 48000}, {4, 128000}};

class RunLevelCodes : public testing::TestWithParam<TableCase> {};

TEST_P(RunLevelCodes, EachDecodesAsItsEscape) {
    const TableCase test = GetParam();
    const StreamLayout layout = StreamLayout::Make(44100, 2, test.bitRate, kFlags);
    ASSERT_TRUE(layout.valid);
    ASSERT_EQ(layout.runLevelTable, test.tables);
    StreamBuilder builder(layout);
    const int positions = layout.blockSizes[0].codedEnd;

    // Every pair of both tables once, with alternating signs, as many per frame as fit.
    std::vector<BlockContent> coded;
    std::vector<int> next(2, 2);
    while (next[0] < kRunLevelTables[test.tables].codeCount || next[1] < kRunLevelTables[test.tables + 1].codeCount) {
        BlockContent block = builder.Silence();
        for (int c = 0; c < 2; ++c) {
            const RunLevelTable& table = kRunLevelTables[test.tables + c];
            int at = 0;
            while (next[c] < table.codeCount) {
                int index = next[c] - 2;
                int level = 1;
                while (index >= table.runsPerLevel[level - 1]) {
                    index -= table.runsPerLevel[level - 1];
                    ++level;
                }
                const int run = index;
                if (at + run >= positions) {
                    break;
                }
                at += run;
                block.levels[c][static_cast<size_t>(at)] = next[c] % 2 ? -level : level;
                ++at;
                ++next[c];
            }
        }
        coded.push_back(block);
    }
    std::vector<BlockContent> escaped = coded;
    for (BlockContent& block : escaped) {
        block.escapesOnly = true;
    }
    const std::vector<float> expected = Decode(layout, test.bitRate, builder.Packets(escaped));
    const std::vector<float> decoded = Decode(layout, test.bitRate, builder.Packets(coded));
    ASSERT_FALSE(expected.empty());
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0.0f) << "the escapes decode to silence";
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected) << "relative error " << RelativeError(expected, decoded);
}

INSTANTIATE_TEST_SUITE_P(Tables, RunLevelCodes, testing::ValuesIn(kTableCases));

TEST(ExponentCodes, EachStepDecodesAsTheScaleItReaches) {
    const StreamLayout layout = StreamLayout::Make(44100, 2, 128000, kFlags);
    StreamBuilder builder(layout);
    const std::vector<int>& edges = layout.blockSizes[0].bandEdges;
    const int bands = static_cast<int>(edges.size()) - 1;

    // Walks through every step from -60 to 60 within the coded range, band after band, with a coefficient of
    // level 1000 at the start of every band. The twin: every band at the block's largest scale, the levels
    // scaled down by what the walk's exponents say, rounded. One wrong step would move every band after it
    // by an eighth of its amplitude.
    std::vector<int> steps;
    for (int step = -60; step <= 60; ++step) {
        steps.push_back(step);
    }
    // In a scrambled order, so that small and large steps mix.
    for (size_t i = steps.size() - 1; i > 0; --i) {
        std::swap(steps[i], steps[(i * 7919 + 13) % (i + 1)]);
    }
    std::vector<BlockContent> walked;
    std::vector<BlockContent> flat;
    size_t used = 0;
    while (used < steps.size()) {
        int value = kFirstExponentBase; // each block's exponents start from here
        BlockContent walk = builder.Silence();
        BlockContent twin = builder.Silence();
        std::vector<int> exponents(static_cast<size_t>(bands));
        for (int b = 0; b < bands; ++b) {
            if (edges[static_cast<size_t>(b)] >= layout.blockSizes[0].codedEnd) {
                exponents[static_cast<size_t>(b)] = value; // no coefficient there to show a step
                continue;
            }
            // The next step that keeps the value within what decoders take (-60 to 95; the first band within
            // 60 of 36), else one toward 36.
            int step = 0;
            for (size_t s = used; s < steps.size(); ++s) {
                if (value + steps[s] >= -60 && value + steps[s] <= 95 && (b > 0 || std::abs(steps[s]) <= 60)) {
                    std::swap(steps[s], steps[used]);
                    step = steps[used++];
                    break;
                }
            }
            if (step == 0 && used < steps.size()) {
                step = value > kFirstExponentBase ? -30 : 30;
            }
            value += step;
            exponents[static_cast<size_t>(b)] = value;
        }
        const int largest = *std::max_element(exponents.begin(), exponents.end());
        for (int c = 0; c < 2; ++c) {
            walk.exponents[c] = exponents;
            twin.exponents[c].assign(static_cast<size_t>(bands), largest);
            for (int b = 0; b < bands; ++b) {
                const int at = edges[static_cast<size_t>(b)];
                if (at >= layout.blockSizes[0].codedEnd) {
                    continue;
                }
                walk.levels[c][static_cast<size_t>(at)] = kWalkLevel;
                twin.levels[c][static_cast<size_t>(at)] = static_cast<int>(std::lround(
                    kWalkLevel * std::pow(10.0, (exponents[static_cast<size_t>(b)] - largest) / 16.0)));
            }
        }
        walked.push_back(walk);
        flat.push_back(twin);
    }
    const std::vector<float> expected = Decode(layout, 128000, builder.Packets(flat));
    const std::vector<float> decoded = Decode(layout, 128000, builder.Packets(walked));
    ASSERT_FALSE(expected.empty());
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0.0f) << "the twin decodes to silence";
    ASSERT_EQ(decoded.size(), expected.size());
    // The twin's rounding leaves some 1e-5.
    EXPECT_LT(RelativeError(expected, decoded), 1e-4);
}

// Noise gains, at 44.1 kHz stereo 32 kb/s (a stream with noise coding). The mid channel's first two high
// bands are noise; the first lies 60 exponent steps below the second, the block's largest, so what the
// decoder makes of it is some 150 dB below the second band's noise and of no weight.
class NoiseGains : public testing::Test {
protected:
    static constexpr int64_t kBitRate = 32000;
    static constexpr int kLow = -20;
    static constexpr int kHigh = kLow + 60;

    NoiseGains() : layout(StreamLayout::Make(44100, 2, kBitRate, kFlags)), builder(layout) {}

    // A block with every exponent at kLow but the second high band's at kHigh, whose high bands carry the
    // given gains (kCoded: levels).
    BlockContent Block(int firstGain, int secondGain) const {
        const StreamLayout::BlockSize& size = layout.blockSizes[0];
        BlockContent block = builder.Silence();
        const int second = size.highBandStart + size.highBands[0];
        for (int c = 0; c < 2; ++c) {
            for (size_t b = 0; b + 1 < size.bandEdges.size(); ++b) {
                block.exponents[c][b] = size.bandEdges[b] <= second && second < size.bandEdges[b + 1] ? kHigh : kLow;
            }
        }
        block.noise[0].assign(size.highBands.size(), kCoded);
        block.noise[0][0] = firstGain;
        block.noise[0][1] = secondGain;
        return block;
    }

    const StreamLayout layout;
    StreamBuilder builder;
};

// Each change's code against the same gain as the first band's plain number: the second band's noise (the
// decoder's own noise sequence, the same in both) decodes the same, the first band's differing weightlessly.
// Every block's second band has the same gain, so a code read as another change moves one block in 37 by a
// dB or more: a relative error of some 4e-4.
TEST_F(NoiseGains, EachChangeDecodesAsTheGainItReaches) {
    ASSERT_TRUE(layout.noiseCoding);
    ASSERT_GE(layout.blockSizes[0].highBands.size(), 2u);
    const int kSecond = 40;
    std::vector<BlockContent> changed;
    std::vector<BlockContent> plain;
    for (int change = -kNoiseGainCodeOffset; change <= kNoiseGainCodeOffset; ++change) {
        changed.push_back(Block(kSecond - change, kSecond));
        plain.push_back(Block(kCoded, kSecond));
    }
    const std::vector<float> expected = Decode(layout, kBitRate, builder.Packets(plain));
    const std::vector<float> decoded = Decode(layout, kBitRate, builder.Packets(changed));
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_LT(RelativeError(expected, decoded), 1e-5);
}

// The first gain's plain number, by the noise's loudness against coded levels of the same scale: noise at
// gain g in a band at the block's largest exponent has the power of levels of one at total gain g.
TEST_F(NoiseGains, TheFirstGainIsTheNoiseLevelInDecibels) {
    const StreamLayout::BlockSize& size = layout.blockSizes[0];
    const int from = size.highBandStart + size.highBands[0];
    std::vector<BlockContent> noise;
    std::vector<BlockContent> levels;
    for (int frame = 0; frame < 40; ++frame) {
        noise.push_back(Block(kCoded, kTotalGain));
        BlockContent coded = Block(kCoded, kCoded);
        for (int k = from; k < from + size.highBands[1]; ++k) {
            coded.levels[0][static_cast<size_t>(k)] = k % 2 ? 1 : -1;
        }
        levels.push_back(coded);
    }
    auto energy = [](const std::vector<float>& samples) {
        double sum = 0;
        for (float sample : samples) {
            sum += static_cast<double>(sample) * sample;
        }
        return sum;
    };
    const std::vector<float> fromNoise = Decode(layout, kBitRate, builder.Packets(noise));
    const std::vector<float> fromLevels = Decode(layout, kBitRate, builder.Packets(levels));
    ASSERT_FALSE(fromNoise.empty());
    ASSERT_FALSE(fromLevels.empty());
    EXPECT_NEAR(10 * std::log10(energy(fromNoise) / energy(fromLevels)), 0.0, 0.5);
}

// The fixed band layouts are those the decoder derives: each row covers its block exactly.
TEST(BandLayouts, CoverTheirBlocks) {
    for (int rate = 0; rate < 3; ++rate) {
        for (int size = 0; size < 3; ++size) {
            const BandWidths& row = kFixedBandWidths[rate][size];
            int sum = 0;
            for (int b = 0; b < row.count; ++b) {
                sum += row.widths[b];
            }
            EXPECT_EQ(sum, 128 << size) << kFixedBandRates[rate] << " Hz, " << (128 << size);
        }
    }
}

} // namespace
