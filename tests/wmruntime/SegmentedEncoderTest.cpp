// SPDX-License-Identifier: LGPL-2.1-or-later
// Encoding on several threads, through the writer: the same bytes as one thread whatever the thread count
// and wherever the segments' boundaries fall, a codec failure in one worker that ends the run as a write
// failure with a readable file, and no encoder thread left after the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

#include "platform/linux/helpers/paths.h"
#include "tests/wmruntime/AsfInspector.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"
#include "tests/wmruntime/Signals.h"
#include "tests/wmruntime/RuntimeClient.h"
#include "wmruntime/CodecFormats.h"
#include "wmruntime/ProfileManager.h"
#include "wmruntime/SegmentedEncoder.h"
#include "wmruntime/WorkerPool.h"
#include "wmruntime/Writer.h"

namespace {

using wmruntime::EncoderThreading;
using wmruntime::SegmentedEncoder;

ComPtr<IWMWriter> WriterWith(const EncoderThreading& settings) {
    ComPtr<IWMWriter> writer;
    writer.Attach(wmruntime::Writer::Create(settings));
    return writer;
}

// The runs link the runtime's classes, so the profile has to come from the same classes as the writer.
ComPtr<IWMProfileManager> OwnProfileManager() {
    ComPtr<IWMProfileManager> manager;
    manager.Attach(wmruntime::ProfileManager::Create());
    return manager;
}

HRESULT WriteWith(const EncoderThreading& settings, const std::string& path, const FileRequest& request,
                  const std::vector<uint8_t>& pcm, std::string* step) {
    return WriteFile(path, request, pcm, step, WriterWith(settings).Get(), OwnProfileManager().Get());
}

// The file with what differs from run to run zeroed: the file ID in the File Properties and Data objects
// and the creation time.
std::vector<uint8_t> WithoutIdentity(const std::string& path) {
    static const uint8_t kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    static const uint8_t kData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    std::vector<uint8_t> bytes = ReadAll(path);
    const auto zero = [&](const uint8_t* guid, std::initializer_list<std::pair<size_t, size_t>> fields) {
        const auto at = std::search(bytes.begin(), bytes.end(), guid, guid + 16);
        if (at == bytes.end()) {
            ADD_FAILURE() << "no such object in " << path;
            return;
        }
        for (const auto& field : fields) {
            std::fill_n(at + static_cast<std::ptrdiff_t>(field.first), field.second, 0);
        }
    };
    zero(kFileProperties, {{24, 16}, {48, 8}});
    zero(kData, {{24, 16}});
    return bytes;
}

const wmruntime::CodecFormat* CodecFormatOf(const FormatRequest& format) {
    const ComPtr<IWMStreamConfig> config = FindFormat(OwnProfileManager().Get(), format);
    const std::vector<BYTE> block = config ? FormatBlockOf(config.Get()) : std::vector<BYTE>();
    if (block.size() < sizeof(WAVEFORMATEX)) {
        return nullptr;
    }
    // The codec's bytes follow the structure.
    return wmruntime::FindCodecFormat(*reinterpret_cast<const WAVEFORMATEX*>(block.data()));
}

int FrameSamplesOf(const FormatRequest& format) {
    const wmruntime::CodecFormat* codec = CodecFormatOf(format);
    return codec ? codec->frameSamples : 0;
}

struct FormatCase {
    const char* name;
    FormatRequest format;
    bool long_; // also a long input, of 30 seconds
};

const FormatCase kFormats[] = {
    {"cbr_44100_stereo_128k", {false, 128000, 44100, 2, 1}, true},
    {"quality_75_44100_stereo", {true, 75, 44100, 2, 1}, true},
    {"cbr_48000_stereo_192k", {false, 192000, 48000, 2, 1}, false},
    {"cbr_22050_mono_32k", {false, 32000, 22050, 1, 1}, false},
    {"quality_50_32000_mono", {true, 50, 32000, 1, 1}, false},
    {"cbr_8000_mono_24k", {false, 24000, 8000, 1, 1}, false},
};

// Segment lengths in samples that put boundaries after every codec frame, at an odd count of them, at the
// default and beyond the input (the longest input here has 1.3 million samples).
const int kSegmentLengths[] = {1, 7 * 2048 + 1, EncoderThreading().segmentSamples, 4096 * 2048};
const unsigned kThreadCounts[] = {2, 3, 8, 16};

class SegmentedEncoding : public testing::TestWithParam<FormatCase> {};

TEST_P(SegmentedEncoding, GivesTheBytesOfOneThread) {
    const FormatCase& test = GetParam();
    const DWORD rate = test.format.sampleRate;
    const int frameSamples = FrameSamplesOf(test.format);
    ASSERT_GT(frameSamples, 0) << "no such format";
    const size_t segment = static_cast<size_t>(EncoderThreading().segmentSamples);
    std::vector<size_t> lengths = {static_cast<size_t>(frameSamples) / 2, static_cast<size_t>(frameSamples),
                                   segment + 1};
    if (test.long_) {
        lengths.push_back(30 * rate);
    }
    for (const size_t samples : lengths) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        const Planar audio =
            TonesAndPinkNoise(rate, test.format.channels, static_cast<double>(samples) / rate);
        ASSERT_EQ(audio[0].size(), samples);
        const std::vector<uint8_t> pcm = ToPcm(audio, 16, false);
        FileRequest request;
        request.profile.format = test.format;
        request.input = {rate, test.format.channels, 16};
        // Samples that end inside frames of the input and of the codec, unlike the runs compared with it.
        request.chunkBytes = 7919;
        const std::string reference = ScratchDirectory() + "/" + test.name + "_one_thread.wma";
        std::string step;
        ASSERT_EQ(WriteWith(EncoderThreading{1}, reference, request, pcm, &step), S_OK) << step;
        const std::vector<uint8_t> expected = WithoutIdentity(reference);
        request.chunkBytes = 17640;
        for (const unsigned threads : kThreadCounts) {
            for (const int segmentSamples : kSegmentLengths) {
                const std::string path = ScratchDirectory() + "/" + test.name + ".wma";
                ASSERT_EQ(WriteWith({threads, segmentSamples}, path, request, pcm, &step), S_OK) << step;
                EXPECT_TRUE(WithoutIdentity(path) == expected)
                    << threads << " threads, segments of " << segmentSamples << " samples";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SegmentedEncoding, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name);
                         });

enum class Fault {
    NotANumber, // the encoder refuses a NaN: a codec failure in whichever worker gets its frame
    FileFull,   // the file may not grow past a limit, as on a full disk: the hand-over fails
};

struct FailureCase {
    const char* name;
    EncoderThreading settings;
    Fault fault;
};

class SegmentedEncodingFailure : public testing::TestWithParam<FailureCase> {};

// The bad frame and the file's limit lie at about 5.5 seconds of audio; what follows is more than every
// segment that may be in flight (at 8 threads 32 of some three seconds wait for the hand-over at most), so
// the writer says so before the end.
TEST_P(SegmentedEncodingFailure, EndsTheRunAsAWriteFailureWithAReadableFile) {
    const FailureCase& test = GetParam();
    const DWORD rate = 44100;
    const Planar audio = Tones(rate, 2, 120, {440.0, 1234.0}, 0.25);
    std::vector<uint8_t> pcm = ToPcm(audio, 32, true);
    const size_t failsAt = static_cast<size_t>(5.5 * rate);
    if (test.fault == Fault::NotANumber) {
        const float notANumber = std::nanf("");
        std::memcpy(&pcm[(failsAt * 2 + 1) * sizeof(float)], &notANumber, sizeof(notANumber));
    }
    FileRequest request;
    request.profile.format = {false, 128000, rate, 2, 1};
    request.input = {rate, 2, 32, true};
    const std::string path = ScratchDirectory() + "/" + test.name + ".wma";

    rlimit unlimited;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    if (test.fault == Fault::FileFull) {
        // 128 kb/s is 16000 bytes a second; the header is some 5000 bytes.
        const rlimit limit = {static_cast<rlim_t>(5000 + 5.5 * 16000), unlimited.rlim_max};
        signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    std::string step;
    const HRESULT hr = WriteWith(test.settings, path, request, pcm, &step);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    signal(SIGXFSZ, SIG_DFL);
    // A file past the size limit is said to be too large, as Windows says it.
    EXPECT_EQ(hr, test.fault == Fault::NotANumber ? E_FAIL : HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(step, "WriteSample");

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(path, &facts, &problem)) << problem;
    EXPECT_EQ(facts.flags, 2u) << "finished: seekable, no longer a broadcast";
    EXPECT_EQ(facts.fileSize, std::filesystem::file_size(path));
    std::string errors;
    const Planar decoded = judge::Decode(path, 2, &errors);
    EXPECT_EQ(errors, "");
    // Everything before the failing segment is there (one thread: the failing frame), and nothing from the
    // failure on; three frames more are the codec's start-up, the one that primes and the one it looks
    // ahead to, and for a full file the packet that did not fit and the header's estimate.
    const wmruntime::CodecFormat* codec = CodecFormatOf(request.profile.format);
    ASSERT_TRUE(codec);
    const size_t frameSamples = static_cast<size_t>(codec->frameSamples);
    const size_t frames = test.settings.threads == 1
                              ? 1
                              : static_cast<size_t>(SegmentedEncoder::FramesPerSegment(*codec, test.settings.segmentSamples));
    const size_t slack = test.fault == Fault::FileFull ? 44100 / 2 : 0;
    const size_t kept = failsAt - (frames + 3) * frameSamples - slack;
    ASSERT_GE(decoded[0].size(), kept);
    EXPECT_LE(decoded[0].size(), failsAt + slack);
    EXPECT_GT(judge::Snr(audio, decoded, 0, 0, kept), 25);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SegmentedEncodingFailure,
    testing::Values(FailureCase{"nan_one_thread", {1}, Fault::NotANumber},
                    FailureCase{"nan_8_threads", {8}, Fault::NotANumber},
                    FailureCase{"nan_8_threads_segments_of_7_frames", {8, 7 * 2048}, Fault::NotANumber},
                    FailureCase{"full_one_thread", {1}, Fault::FileFull},
                    FailureCase{"full_8_threads", {8}, Fault::FileFull}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The encoder's threads of this process, by their name.
size_t EncoderThreads() {
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == wmruntime::WorkerPool::kThreadName) {
            ++count;
        }
    }
    return count;
}

// The encoder's threads run while the file is written, as many as the work needs and one fewer than allowed
// at most, since the writer's caller encodes too, and are gone when writing ends or the writer goes.
TEST(SegmentedEncodingThreads, NoneOutlivesEndWritingOrTheWriter) {
    const std::vector<uint8_t> pcm = ToPcm(Tones(44100, 2, 20, {440.0}, 0.25), 16, false);
    for (const bool endWriting : {true, false}) {
        SCOPED_TRACE(endWriting ? "EndWriting" : "released while writing");
        ComPtr<IWMWriter> writer = WriterWith({8});
        ComPtr<IWMProfileManager> manager = OwnProfileManager();
        FileRequest request;
        request.profile.format = {false, 128000, 44100, 2, 1};
        ComPtr<IWMProfile> profile = BuildProfile(request.profile, manager.Get());
        ASSERT_TRUE(profile);
        ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
        ASSERT_EQ(SetPcmInput(writer.Get(), {44100, 2, 16}), S_OK);
        const std::string path = platform::WindowsPathFromHost(ScratchDirectory() + "/threads.wma");
        ASSERT_EQ(writer->SetOutputFilename(std::u16string(path.begin(), path.end()).c_str()), S_OK);
        ASSERT_EQ(writer->BeginWriting(), S_OK);
        ASSERT_EQ(WriteSamples(writer.Get(), pcm, 17640, 176400), S_OK);
        const size_t writing = EncoderThreads();
        EXPECT_GE(writing, 1u);
        EXPECT_LE(writing, 7u);
        if (endWriting) {
            EXPECT_EQ(writer->EndWriting(), S_OK);
            EXPECT_EQ(EncoderThreads(), 0u);
        }
        writer.Reset();
        EXPECT_EQ(EncoderThreads(), 0u);
    }
}

} // namespace
