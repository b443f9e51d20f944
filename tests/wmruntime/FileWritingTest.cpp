// SPDX-License-Identifier: LGPL-2.1-or-later
// Files written through the runtime's interfaces, judged by ffprobe and ffmpeg: one WMA stream of the chosen
// format, the attributes with their types, the language, and decoded audio that lines up with the input at
// lag 0 and holds it from its first sample to its last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/wmruntime/AsfInspector.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/Signals.h"
#include "tests/wmruntime/RuntimeClient.h"

namespace {

const double kSqrtHalf = 0.70710678118654752;
const DWORD kFiveOne = 0x3F;

struct FileCase {
    const char* name;
    PcmInput input;
    FormatRequest format;
    double seconds;
    bool tonesOnly;    // a resampled input is compared with the same tones made at the stream's rate
    double minimumSnr; // dB
    bool drm;
};

// A source of the input's channels mixed to the stream's channels as the writer mixes: mono plays on both
// channels, stereo becomes its average, 5.1 folds the centre and surround channels in at -3 dB (the level
// of the mix is the mixer's, so it is compared after scaling).
Planar Mixed(const Planar& source, const FileCase& test) {
    const size_t out = test.format.channels;
    const size_t in = source.size();
    if (in == out) {
        return source;
    }
    const size_t samples = source[0].size();
    Planar mixed(out, std::vector<float>(samples));
    for (size_t n = 0; n < samples; ++n) {
        if (in == 1) {
            mixed[0][n] = mixed[1][n] = source[0][n];
        } else if (in == 2) {
            mixed[0][n] = 0.5f * (source[0][n] + source[1][n]);
        } else {
            const float centre = static_cast<float>(kSqrtHalf) * source[2][n];
            mixed[0][n] = source[0][n] + centre + static_cast<float>(kSqrtHalf) * source[4][n];
            mixed[1][n] = source[1][n] + centre + static_cast<float>(kSqrtHalf) * source[5][n];
        }
    }
    return mixed;
}

bool Mixes(const FileCase& test) {
    return test.input.channels != test.format.channels;
}

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

uint32_t Dword(const std::vector<uint8_t>& bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), std::min<size_t>(4, bytes.size()));
    return value;
}

class FileWriting : public testing::TestWithParam<FileCase> {};

TEST_P(FileWriting, DecodesToTheInputFromFirstSampleToLast) {
    const FileCase& test = GetParam();
    const Planar source =
        test.tonesOnly
            ? Tones(test.input.sampleRate, test.input.channels, test.seconds, {440.0, 1234.0}, 0.25)
            : TonesAndPinkNoise(test.input.sampleRate, test.input.channels, test.seconds);
    const std::vector<uint8_t> pcm = ToPcm(source, test.input.bits, test.input.isFloat);
    const std::string path = ScratchDirectory() + "/" + test.name + ".wma";

    FileRequest request;
    request.profile.format = test.format;
    request.input = test.input;
    request.drm = test.drm;
    request.chunkBytes = test.input.sampleRate / 10 * test.input.channels * (test.input.bits / 8);
    std::string step;
    const HRESULT hr = WriteFile(path, request, pcm, &step);
    ASSERT_EQ(hr, S_OK) << step << " failed with 0x" << std::hex << hr;

    // ffprobe's view: one WMA v2 stream of the chosen format, the input's duration, the language.
    std::map<std::string, std::string> probe = judge::ProbeEntries(path);
    EXPECT_EQ(probe["streams"], "1");
    EXPECT_EQ(probe["codec_name"], "wmav2");
    EXPECT_EQ(probe["sample_rate"], std::to_string(test.format.sampleRate));
    EXPECT_EQ(probe["channels"], std::to_string(test.format.channels));
    EXPECT_EQ(probe["TAG:language"], "eng");
    EXPECT_NEAR(std::stod(probe["format.duration"]), test.seconds, 0.002);
    if (test.drm) {
        EXPECT_EQ(probe["format.TAG:Use_DRM"], "1");
        EXPECT_EQ(probe["format.TAG:DRM_Flags"], "11");
        EXPECT_EQ(probe["format.TAG:DRM_Level"], "150");
    }

    // The header as the ASF specification reads it: typed attributes, names, a finished file.
    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    EXPECT_EQ(facts.streamCount, 1);
    EXPECT_EQ(facts.streamNumber, 1);
    EXPECT_EQ(Narrow(facts.streamName), "Audio Stream");
    ASSERT_EQ(facts.languages.size(), 1u);
    EXPECT_EQ(Narrow(facts.languages[0]), "en-us");
    EXPECT_EQ(facts.streamLanguageIndex, 0);
    EXPECT_EQ(facts.preroll, 3000u);
    EXPECT_EQ(facts.bufferSize, 3000u);
    EXPECT_EQ(facts.flags, 2u) << "seekable, no longer a broadcast";
    EXPECT_EQ(facts.minPacketSize, facts.maxPacketSize);
    EXPECT_EQ(facts.fileSize, std::filesystem::file_size(path));
    EXPECT_EQ(facts.headerSize + facts.dataObjectSize, facts.fileSize);
    EXPECT_EQ(facts.dataObjectSize, 50 + facts.dataPackets * facts.maxPacketSize);
    EXPECT_EQ(facts.packetCount, facts.dataPackets);
    if (test.drm) {
        EXPECT_EQ(facts.descriptors[u"Use_DRM"].type, 2) << "BOOL";
        EXPECT_EQ(facts.descriptors[u"Use_DRM"].value, std::vector<uint8_t>({1, 0, 0, 0}));
        EXPECT_EQ(facts.descriptors[u"DRM_Flags"].type, 3) << "DWORD";
        EXPECT_EQ(Dword(facts.descriptors[u"DRM_Flags"].value), 11u);
        EXPECT_EQ(facts.descriptors[u"DRM_Level"].type, 3) << "DWORD";
        EXPECT_EQ(Dword(facts.descriptors[u"DRM_Level"].value), 150u);
    } else {
        EXPECT_TRUE(facts.descriptors.empty());
    }

    // ffmpeg's decoding against the input as the stream carries it.
    std::string errors;
    const Planar decoded = judge::Decode(path, test.format.channels, &errors);
    EXPECT_EQ(errors, "");
    const Planar expected = Mixed(test.tonesOnly ? Tones(test.format.sampleRate, test.input.channels,
                                                         test.seconds, {440.0, 1234.0}, 0.25)
                                                 : source,
                                  test);
    const size_t length = expected[0].size();
    ASSERT_GE(decoded[0].size(), length) << "audio lost at the end";
    // Less than two frames of silence follow the input.
    EXPECT_LT(decoded[0].size(), length + 2 * 2048);
    EXPECT_EQ(judge::FindLag(expected, decoded, 3000), 0);
    const size_t tenth = length / 10;
    const auto snr = [&](size_t begin, size_t end) {
        return Mixes(test) ? judge::ScaledSnr(expected, decoded, begin, end)
                           : judge::Snr(expected, decoded, 0, begin, end);
    };
    EXPECT_GT(snr(0, length), test.minimumSnr);
    EXPECT_GT(snr(0, tenth), test.minimumSnr - 3) << "the first tenth";
    EXPECT_GT(snr(length - tenth, length), test.minimumSnr - 3) << "the last tenth";
}

const PcmInput kCdAudio = {44100, 2, 16};

INSTANTIATE_TEST_SUITE_P(
    Inputs, FileWriting,
    testing::Values(
        FileCase{"cd_stereo_128k_drm", kCdAudio, {false, 128000, 44100, 2, 1}, 4, false, 25, true},
        FileCase{"mono_8bit_22050_32k", {22050, 1, 8}, {false, 32000, 22050, 1, 1}, 3, false, 15, false},
        FileCase{
            "stereo_24bit_48000_192k", {48000, 2, 24}, {false, 192000, 48000, 2, 1}, 3, false, 25, false},
        FileCase{"mono_8000_24k", {8000, 1, 16}, {false, 24000, 8000, 1, 1}, 3, false, 12, false},
        FileCase{
            "float_32000_stereo_96k", {32000, 2, 32, true}, {false, 96000, 32000, 2, 1}, 3, false, 20, false},
        FileCase{"int32_16000_mono_48k", {16000, 1, 32}, {false, 48000, 16000, 1, 1}, 3, false, 15, false},
        FileCase{
            "mono_8000_into_44100_stereo", {8000, 1, 16}, {false, 128000, 44100, 2, 1}, 3, true, 20, false},
        FileCase{"stereo_44100_into_22050_mono", kCdAudio, {false, 48000, 22050, 1, 1}, 3, true, 15, false},
        FileCase{"five_one_into_stereo",
                 {48000, 6, 16, false, true, kFiveOne},
                 {false, 128000, 48000, 2, 1},
                 3,
                 false,
                 20,
                 false},
        FileCase{"quality_75_stereo", kCdAudio, {true, 75, 44100, 2, 1}, 3, false, 20, false}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A kill in the middle of a write of several packets: a file size limit cuts the write short at a page
// boundary and the next write past it kills the process (SIGXFSZ), as SIGKILL would at that moment.
// Wherever it falls, the file left decodes without an error or a warning: the header never counts bytes not
// on disk, and a file that counts only its first packet plays that packet's audio. The formats' first
// packets would hold five, four (by the rate, or by a short buffer window) and two frames like the others,
// and a quality's as the music asks.
struct KilledCase {
    const char* name;
    FormatRequest format;
    DWORD bufferWindow;
};

class KilledFile : public testing::TestWithParam<KilledCase> {};

TEST_P(KilledFile, AWriteCutShortByAKillLeavesAFileThatDecodes) {
    const PcmInput input = {44100, 2, 16};
    const std::vector<uint8_t> pcm = ToPcm(TonesAndPinkNoise(44100, 2, 10.0), 16, false);
    FileRequest request;
    request.profile.format = GetParam().format;
    request.profile.bufferWindow = GetParam().bufferWindow;
    request.input = input;
    request.chunkBytes = 44100 / 10 * 4;
    const std::string name = GetParam().name;
    const std::string whole = ScratchDirectory() + "/killed-whole-" + name + ".wma";
    std::string step;
    ASSERT_EQ(WriteFile(whole, request, pcm, &step), S_OK) << step;
    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(whole, &facts, &problem)) << problem;
    const uint64_t packetsStart = facts.headerSize + 50;

    // The system copies a write into the file page by page and a kill stops it only between pages, so
    // those are the places where a write can be cut short.
    const uint64_t firstPage = packetsStart / 4096 + 1;
    const uint64_t pages[] = {firstPage, firstPage + 1, firstPage + 4, firstPage + 11};
    ASSERT_GT(std::filesystem::file_size(whole), (pages[3] + 1) * 4096) << "the whole file goes on past every cut";
    int lonePackets = 0;
    for (const uint64_t page : pages) {
        const uint64_t cut = page * 4096;
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string path = ScratchDirectory() + "/killed-" + name + "-" + std::to_string(cut) + ".wma";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit = {static_cast<rlim_t>(cut), static_cast<rlim_t>(cut)};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string childStep;
            WriteFile(path, request, pcm, &childStep);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "killed in the middle of a write";
        EXPECT_EQ(std::filesystem::file_size(path), cut) << "the write was cut short there";
        AsfFacts killed;
        ASSERT_TRUE(InspectAsf(path, &killed, &problem)) << problem;
        EXPECT_LE(facts.headerSize + killed.dataObjectSize, cut) << "the header counts only what is on disk";
        lonePackets += killed.dataPackets == 1;
        std::string errors;
        const Planar decoded = judge::Decode(path, 2, &errors);
        EXPECT_EQ(errors, "") << killed.dataPackets << " packets counted";
        EXPECT_FALSE(decoded.empty() || decoded[0].empty()) << "what was counted plays";
    }
    EXPECT_GT(lonePackets, 0) << "some cut leaves the first packet alone";
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledFile,
                         testing::Values(KilledCase{"cbr_128k", {false, 128000, 44100, 2, 1}, 3000},
                                         KilledCase{"cbr_160k", {false, 160000, 44100, 2, 1}, 3000},
                                         KilledCase{"cbr_256k", {false, 256000, 44100, 2, 1}, 3000},
                                         KilledCase{"cbr_128k_window_200ms", {false, 128000, 44100, 2, 1}, 200},
                                         KilledCase{"quality_90", {true, 90, 44100, 2, 1}, 3000}),
                         [](const testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

} // namespace
