// SPDX-License-Identifier: LGPL-2.1-or-later
// What the runtime's files do better than FFmpeg's own wmav2 files, measured with ffmpeg as judge: no bytes
// beyond the bit rate's, and a file that survives its writer being killed.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/wmruntime/AsfInspector.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/Signals.h"
#include "platform/linux/helpers/paths.h"
#include "tests/wmruntime/RuntimeClient.h"

namespace {

const PcmInput kCdAudio = {44100, 2, 16};

FileRequest CdRequest(bool variable, DWORD rate) {
    FileRequest request;
    request.profile.format = {variable, rate, 44100, 2, 1};
    request.input = kCdAudio;
    return request;
}

struct SizeCase {
    bool variable;
    DWORD rate; // bit rate, or the quality
    DWORD sampleRate;
    WORD channels;
};

std::vector<SizeCase> OfferedSizeCases() {
    // Every constant bit rate of 44100 Hz stereo, the lowest of every other rate and channel count (where
    // the packets' share is largest) and one quality-based format, whose rates are those of the constant
    // formats.
    std::vector<SizeCase> cases;
    ComPtr<IWMProfileManager> manager = NewProfileManager();
    ComPtr<IWMCodecInfo3> info;
    manager->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(info.Receive()));
    for (BOOL variable : {FALSE, TRUE}) {
        info->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, 0, g_wszVBREnabled, WMT_TYPE_BOOL,
                                         reinterpret_cast<const BYTE*>(&variable), sizeof(variable));
        DWORD count = 0;
        info->GetCodecFormatCount(WMMEDIATYPE_Audio, 0, &count);
        for (DWORD index = 0; index < count; ++index) {
            ComPtr<IWMStreamConfig> config;
            info->GetCodecFormat(WMMEDIATYPE_Audio, 0, index, config.Receive());
            const std::vector<BYTE> block = FormatBlockOf(config.Get());
            WAVEFORMATEX wave;
            std::memcpy(&wave, block.data(), sizeof(wave));
            const bool cd = wave.nSamplesPerSec == 44100 && wave.nChannels == 2;
            const SizeCase offered = {variable != FALSE,
                                      variable ? wave.nAvgBytesPerSec & 0xFF : wave.nAvgBytesPerSec * 8,
                                      wave.nSamplesPerSec, wave.nChannels};
            const bool lastOfItsKind = index + 1 == count || [&] {
                ComPtr<IWMStreamConfig> next;
                info->GetCodecFormat(WMMEDIATYPE_Audio, 0, index + 1, next.Receive());
                WAVEFORMATEX following;
                std::memcpy(&following, FormatBlockOf(next.Get()).data(), sizeof(following));
                return following.nSamplesPerSec != wave.nSamplesPerSec ||
                       following.nChannels != wave.nChannels;
            }();
            const bool quality75 = variable && cd && (wave.nAvgBytesPerSec & 0xFF) == 75;
            if ((!variable && (cd || lastOfItsKind)) || quality75) {
                cases.push_back(offered);
            }
        }
    }
    return cases;
}

// A minute of audio at each bit rate: the file is its header plus at most 3% over the bit rate's bytes.
TEST(Waste, FileSizeIsTheBitratesBytesPlusTheHeader) {
    const double seconds = 60;
    for (const SizeCase& test : OfferedSizeCases()) {
        SCOPED_TRACE(testing::Message() << test.sampleRate << " Hz, " << test.channels << " channels, "
                                        << (test.variable ? "quality " : "") << test.rate);
        FileRequest request;
        request.profile.format = {test.variable, test.rate, test.sampleRate, test.channels, 1};
        request.input = {test.sampleRate, test.channels, 16};
        request.chunkBytes = test.sampleRate / 10 * test.channels * 2;
        const std::vector<uint8_t> pcm =
            ToPcm(Tones(test.sampleRate, test.channels, seconds, {440.0, 1234.0}, 0.25), 16, false);
        const std::string path = ScratchDirectory() + "/size.wma";
        std::string step;
        ASSERT_EQ(WriteFile(path, request, pcm, &step), S_OK) << step;
        AsfFacts facts;
        std::string problem;
        ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
        WAVEFORMATEX wave;
        std::memcpy(&wave, facts.formatBlock.data(), sizeof(wave));
        // A quality's format declares the rate its decoder sets itself up from; the stream's average states
        // what it came to.
        const double bitrate = test.variable ? facts.averageBitrate : wave.nAvgBytesPerSec * 8.0;
        const double payload = static_cast<double>(std::filesystem::file_size(path) - facts.headerSize);
        const double ratio = payload / (seconds * bitrate / 8);
        std::cout << "[ measure  ] " << test.sampleRate << " Hz " << test.channels << " ch "
                  << (test.variable ? "quality " : "") << test.rate << ": " << bitrate
                  << " b/s, size/(duration x rate) " << ratio << "\n";
        EXPECT_LE(ratio, 1.03);
        EXPECT_GE(ratio, 0.99);
        std::filesystem::remove(path);
    }
}

// The encoded frames in a file's data packets, whole packets only: what its writer had put there.
size_t FramesOnDisk(const std::string& path, const AsfFacts& facts) {
    WAVEFORMATEX wave;
    std::memcpy(&wave, facts.formatBlock.data(), sizeof(wave));
    const std::vector<uint8_t> bytes = ReadAll(path);
    const size_t packetHeader = 28; // error correction 3, parsing information 10, payload header 15
    const size_t paddingAt = 5;
    size_t frames = 0;
    for (size_t at = facts.headerSize + 50; at + facts.maxPacketSize <= bytes.size();
         at += facts.maxPacketSize) {
        const size_t padding = bytes[at + paddingAt] | bytes[at + paddingAt + 1] << 8;
        frames += (facts.maxPacketSize - packetHeader - padding) / wave.nBlockAlign;
    }
    return frames;
}

// A writer killed while it writes leaves a file that ffprobe reads and ffmpeg decodes without errors, lined
// up with the input, up to the last packet written; on one thread that is all the audio but what the
// encoder holds back, on several what the segments in flight hold is lost too. The kill comes once the
// writer has taken enough audio and the file holds some seconds of it, however slowly the threads run.
class Crash : public testing::TestWithParam<const char*> {};

TEST_P(Crash, KilledWriterLeavesADecodableFile) {
    const char* threads = GetParam();
    const Planar input = TonesAndPinkNoise(44100, 2, 30);
    const std::vector<uint8_t> pcm = ToPcm(input, 16, false);
    const std::string path = ScratchDirectory() + "/killed_" + threads + ".wma";
    const size_t chunk = 4410 * 4;
    // Bytes of audio taken, three seconds and twenty with several threads; bytes of the file, about three
    // seconds of packets.
    const size_t killAfter = 44100 * 4 * (std::string(threads) == "1" ? 3 : 20);
    const std::uintmax_t killAtFileBytes = 64 * 1024;

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        setenv("SCRIVANE_ENCODER_THREADS", threads, 1);
        ComPtr<IWMWriter> writer = NewWriter();
        ComPtr<IWMProfile> profile = BuildProfile(CdRequest(false, 128000).profile);
        const std::string windowsName = platform::WindowsPathFromHost(path);
        const std::u16string wide(windowsName.begin(), windowsName.end());
        if (!writer || !profile || FAILED(writer->SetProfile(profile.Get())) ||
            FAILED(SetPcmInput(writer.Get(), kCdAudio)) || FAILED(writer->SetOutputFilename(wide.c_str())) ||
            FAILED(writer->BeginWriting())) {
            _exit(1);
        }
        for (size_t at = 0; at < pcm.size(); at += chunk) {
            const std::vector<uint8_t> piece(pcm.begin() + at,
                                             pcm.begin() + at + std::min(chunk, pcm.size() - at));
            if (FAILED(WriteSamples(writer.Get(), piece, piece.size(), 176400))) {
                _exit(2);
            }
            const uint64_t written = at + piece.size();
            if (write(report[1], &written, sizeof(written)) != sizeof(written)) {
                _exit(3);
            }
            usleep(2000);
        }
        // Never ends writing: the encoder's threads go on, and only a kill ends this run.
        for (;;) {
            pause();
        }
    }
    close(report[1]);
    uint64_t written = 0;
    while (written < killAfter && read(report[0], &written, sizeof(written)) == sizeof(written)) {
    }
    const auto fileBytes = [&] {
        std::error_code missing;
        const std::uintmax_t bytes = std::filesystem::file_size(path, missing);
        return missing ? 0 : bytes;
    };
    for (int wait = 0; wait < 6000 && fileBytes() < killAtFileBytes; ++wait) {
        usleep(10000);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // What the writer had taken before it died.
    uint64_t more;
    while (read(report[0], &more, sizeof(more)) == sizeof(more)) {
        written = more;
    }
    close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";
    ASSERT_GE(written, killAfter);
    ASSERT_GE(fileBytes(), killAtFileBytes) << "the file did not grow within a minute";

    std::map<std::string, std::string> probe = judge::ProbeEntries(path);
    EXPECT_EQ(probe["streams"], "1");
    EXPECT_EQ(probe["codec_name"], "wmav2");
    std::string errors;
    const Planar decoded = judge::Decode(path, 2, &errors);
    EXPECT_EQ(errors, "");
    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    WAVEFORMATEX wave;
    std::memcpy(&wave, facts.formatBlock.data(), sizeof(wave));
    // A block carries its share of the bit rate in whole frames of 2048 samples: one, or a superframe of
    // several, which the encoder writes once it has seen the next block's input.
    const size_t framesPerBlock = static_cast<size_t>(
        std::lround(8.0 * wave.nBlockAlign * wave.nSamplesPerSec / (8.0 * wave.nAvgBytesPerSec * 2048)));
    ASSERT_GE(framesPerBlock, 1u);
    const size_t frameSamples = framesPerBlock * 2048;
    const size_t frames = FramesOnDisk(path, facts);
    // Every frame in the file decodes, but for the decoder's start-up (the opening silence makes up for
    // it where the encoder's frames are late) and a frame of a superframe that waits for the next.
    const size_t carried = frames * frameSamples;
    const size_t taken = written / 4;
    std::cout << "[ measure  ] " << threads << " threads, killed after " << taken
              << " samples taken: " << frames << " frames in the file, " << decoded[0].size()
              << " samples decoded\n";
    ASSERT_LE(decoded[0].size(), carried) << "every frame in the file decodes";
    EXPECT_GE(decoded[0].size(), carried - 2 * 2048) << "every frame in the file decodes";
    // The last of them lacks the overlap that the next frame would have brought.
    ASSERT_GT(decoded[0].size(), 44100u + 2048);
    const size_t kept = decoded[0].size() - 2048;
    if (std::string(threads) == "1") {
        // All audio is there but what the encoder holds back: the block being filled, and for superframes
        // the one after the last written, whose input the encoder sees before it writes a block, and the
        // last two frames written, one waiting in the decoder for the next block and one for its overlap.
        const size_t heldBack = framesPerBlock > 1 ? 2 * frameSamples + 2 * 2048 : frameSamples;
        EXPECT_GE(decoded[0].size() + heldBack, taken);
    }
    EXPECT_EQ(judge::FindLag(input, decoded, 3000), 0);
    EXPECT_GT(judge::Snr(input, decoded, 0, 0, kept), 25);
    EXPECT_GT(judge::Snr(input, decoded, 0, kept - 44100 / 10, kept), 25) << "the last tenth of a second";
}

INSTANTIATE_TEST_SUITE_P(Threads, Crash, testing::Values("1", "8"));

} // namespace
