// SPDX-License-Identifier: LGPL-2.1-or-later
// Our encoder's rate modes in whole files: with a constant bit rate every packet has the format's block size
// and the header states the rate the packets carry; with a quality the packets, still of one size, carry
// what the music needs, the header states the rate they came to, and a higher quality gives a larger file
// that measures better. Every file decodes without a warning.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/AsfInspector.h"
#include "tests/wmruntime/RuntimeClient.h"
#include "tests/wmruntime/Signals.h"

namespace {

struct RateCase {
    const char* name;
    FormatRequest format;
};

struct Packet {
    size_t size;
    double time; // seconds
};

// The stream's packets as FFmpeg's demuxer hands them to the decoder.
std::vector<Packet> Packets(const std::string& path) {
    std::istringstream lines(judge::Capture("ffprobe -v error -select_streams a:0 -show_entries packet=size,pts_time "
                                            "-of csv=p=0 " + judge::Quote(path)));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos) {
            packets.push_back({std::stoul(line.substr(comma + 1)), std::stod(line.substr(0, comma))});
        }
    }
    return packets;
}

uint32_t FormatByteRate(const std::vector<uint8_t>& formatBlock) {
    uint32_t value = 0;
    std::memcpy(&value, formatBlock.data() + 8, 4);
    return value;
}

uint16_t FormatBlockAlign(const std::vector<uint8_t>& formatBlock) {
    uint16_t value = 0;
    std::memcpy(&value, formatBlock.data() + 12, 2);
    return value;
}

struct Written {
    std::string path;
    AsfFacts facts;
    double packetBitrate; // the packets' bytes over the time they span
    double fileBitrate;   // all packets' bytes over the file's duration
    double snr;         // of the decoded audio against the input, dB
    std::vector<uint8_t> bytes;
};

void Write(const RateCase& test, Written* written) {
    const double seconds = 3;
    const Planar input = TonesAndPinkNoise(test.format.sampleRate, test.format.channels, seconds);
    FileRequest request;
    request.profile.format = test.format;
    request.input = {test.format.sampleRate, test.format.channels, 16};
    written->path = ScratchDirectory() + "/" + test.name + ".wma";
    std::string step;
    ASSERT_EQ(WriteFile(written->path, request, ToPcm(input, 16, false), &step), S_OK) << step;
    std::string problem;
    ASSERT_TRUE(InspectAsf(written->path, &written->facts, &problem)) << problem;
    ASSERT_GE(written->facts.formatBlock.size(), 18u);

    const std::vector<Packet> packets = Packets(written->path);
    ASSERT_GT(packets.size(), 2u);
    const size_t blockAlign = FormatBlockAlign(written->facts.formatBlock);
    size_t bytes = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].size, blockAlign) << "packet " << i;
        bytes += packets[i].size;
    }
    written->packetBitrate = (bytes - blockAlign) * 8 / (packets.back().time - packets.front().time);
    written->fileBitrate = bytes * 8 / judge::Probe(written->path).duration;

    std::string errors;
    const Planar decoded = judge::Decode(written->path, test.format.channels, &errors);
    EXPECT_EQ(errors, "") << "decoded without a warning";
    ASSERT_GE(decoded[0].size(), input[0].size());
    written->snr = judge::Snr(input, decoded, 0, 0, input[0].size());
    written->bytes = ReadAll(written->path);
}

class ConstantRate : public testing::TestWithParam<RateCase> {};

TEST_P(ConstantRate, EveryPacketHasTheBlockSizeAndTheHeaderTheRealRate) {
    Written file;
    ASSERT_NO_FATAL_FAILURE(Write(GetParam(), &file));
    // The packets carry what the format declares, to the rounding of its block size down and of the
    // container's millisecond times.
    const double declared = FormatByteRate(file.facts.formatBlock) * 8.0;
    EXPECT_NEAR(file.packetBitrate / declared, 1.0, 0.004);
    EXPECT_EQ(file.facts.averageBitrate, declared);
}

INSTANTIATE_TEST_SUITE_P(Rates, ConstantRate,
                         testing::Values(RateCase{"cbr_44100_2_128k", {false, 128000, 44100, 2, 1}},
                                         RateCase{"cbr_44100_2_64k", {false, 64000, 44100, 2, 1}},
                                         RateCase{"cbr_32000_1_48k", {false, 48000, 32000, 1, 1}},
                                         RateCase{"cbr_8000_1_24k", {false, 24000, 8000, 1, 1}}),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Qualities in rising order, for each stream: files grow and measure no worse.
struct QualityLadder {
    const char* name;
    DWORD sampleRate;
    WORD channels;
};

class QualityRate : public testing::TestWithParam<QualityLadder> {};

// Where even the lower quality's aim leaves packets room, both fill them up to the format's most frames, so
// a higher quality can come to the same size there, never to less.
TEST_P(QualityRate, HigherQualitiesGiveLargerFilesThatMeasureNoWorse) {
    const QualityLadder& ladder = GetParam();
    double lastSnr = -100;
    size_t lastSize = 0;
    size_t firstSize = 0;
    for (DWORD quality : {10, 50, 90, 98}) {
        const std::string name = std::string(ladder.name) + "_q" + std::to_string(quality);
        Written file;
        ASSERT_NO_FATAL_FAILURE(Write({name.c_str(), {true, quality, ladder.sampleRate, ladder.channels, 1}}, &file));
        // The header states what the stream spends per second of its audio.
        EXPECT_NEAR(file.facts.averageBitrate / file.fileBitrate, 1.0, 0.002) << name;
        EXPECT_GE(file.bytes.size(), lastSize) << name;
        EXPECT_GE(file.snr, lastSnr - 0.25) << name;
        firstSize = firstSize == 0 ? file.bytes.size() : firstSize;
        lastSize = file.bytes.size();
        lastSnr = file.snr;
    }
    EXPECT_GT(lastSize, firstSize * 3 / 2) << "the highest quality well above the lowest";
}

INSTANTIATE_TEST_SUITE_P(Streams, QualityRate,
                         testing::Values(QualityLadder{"q_44100_2", 44100, 2}, QualityLadder{"q_22050_1", 22050, 1}),
                         [](const testing::TestParamInfo<QualityLadder>& info) { return std::string(info.param.name); });

} // namespace
