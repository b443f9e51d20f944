// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's audio file source in a graph, ahead of a recording sink: what it loads and refuses, the
// PCM it delivers against FFmpeg's own decoding of the file, and its seeking and stop position.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/linux/helpers/paths.h"
#include "platform/linux/lavsource/LibavAudioSource.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/ffmpeg/ShellCommand.h"

namespace {

using dshowtest::TestSink;

// Has the ffmpeg command line write short files, loads them into the source filter, plays them
// through a graph into a recording sink and compares the result with what the same tool decodes.
// MakeFile gives a path, Load turns it into a filter and reports the load's result separately, and
// Play connects, seeks, runs and collects the bytes. Play needs a filter whose load succeeded,
// because there is no output pin before that. Times are in units of 100 ns, so kSecond is one
// second.
constexpr LONGLONG kSecond = 10000000;

// Widens byte by byte, which is right for ASCII paths. The cast to unsigned char comes first so
// that a byte such as 0xC3 becomes 0x00C3 and is not sign-extended to 0xFFC3.
std::basic_string<WCHAR> WindowsName(const std::string& hostPath) {
    const std::string windows = platform::WindowsPathFromHost(hostPath);
    std::basic_string<WCHAR> wide;
    for (char c : windows) {
        wide.push_back(WCHAR(static_cast<unsigned char>(c)));
    }
    return wide;
}

// A scratch directory of the test's own.
class ScratchDirectory {
public:
    // The process id keeps test programs that run side by side apart, and the first removal clears
    // what an earlier process with the same id may have left. Two of these objects alive in one
    // process would share, and delete, the same directory.
    ScratchDirectory()
        : path_(std::filesystem::temp_directory_path() / ("lavsource-test-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

class LibavAudioSourceTest : public ::testing::Test {
protected:
    // A one-second two-tone stereo file that FFmpeg writes with these options.
    std::string MakeFile(const std::string& name, const std::string& options) {
        const std::string path = directory.Path() + "/" + name;
        // Starts as a failure, so the check below passes only if the command's status was really
        // stored.
        int status = -1;
        // The two tones differ, so swapped channels would change the samples. The options go in
        // unquoted because they are several words; only the path is quoted.
        shell::Capture("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                       "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=1 -filter_complex amerge " +
                           options + " " + shell::Quote(path),
                       &status);
        EXPECT_EQ(status, 0) << name;
        return path;
    }

    // FFmpeg's decoding of the file, from `start` seconds for `length` seconds (0: to the end), as 16-bit.
    static std::string FfmpegPcm(const std::string& path, double start = 0, double length = 0) {
        // The range follows the input in the command, for example " -ss 0.500000 -t 0.250000", so
        // ffmpeg decodes from the start and drops what comes before, which makes the cut exact to
        // the sample.
        std::string range = start > 0 ? " -ss " + std::to_string(start) : "";
        if (length > 0) {
            range += " -t " + std::to_string(length);
        }
        // The string holds raw PCM with zero bytes in it, so it must be used by its size, not as a
        // C string.
        return shell::Capture("ffmpeg -v error -i " + shell::Quote(path) + range + " -f s16le -");
    }

    ComPtr<IBaseFilter> Load(const std::string& path, HRESULT* loaded) {
        HRESULT hr = S_OK;
        // A new CUnknown has no references yet; the query below adds the first, which the returned
        // pointer owns.
        CUnknown* object = lavsource::LibavAudioSource::CreateInstance(nullptr, &hr);
        ComPtr<IBaseFilter> filter;
        EXPECT_HR(S_OK, object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReceiveVoid()));
        ComPtr<IFileSourceFilter> file;
        EXPECT_HR(S_OK, filter->QueryInterface(IID_IFileSourceFilter, file.ReceiveVoid()));
        *loaded = file->Load(WindowsName(path).c_str(), nullptr);
        // The filter is returned even when the load failed, so a test can look at what a refused
        // file leaves behind.
        return filter;
    }

    // Runs source -> sink to the end of the stream; the sink keeps what arrived. `seek` is called on the
    // source's pin before the run.
    template <class Seek>
    std::vector<BYTE> Play(IBaseFilter* source, Seek seek, std::vector<TestSink::Received>* samples = nullptr) {
        ComPtr<IGraphBuilder> graph;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ComPtr<TestSink> sink;
        // Create hands over a reference of its own, which Attach takes over.
        sink.Attach(TestSink::Create());
        EXPECT_HR(S_OK, graph->AddFilter(source, WIDE("source")));
        EXPECT_HR(S_OK, graph->AddFilter(sink.Get(), WIDE("sink")));
        ComPtr<IEnumPins> pins;
        ComPtr<IPin> output;
        source->EnumPins(pins.Receive());
        EXPECT_EQ(pins->Next(1, output.Receive(), nullptr), S_OK);
        EXPECT_HR(S_OK, graph->Connect(output.Get(), sink->Pin()));
        ComPtr<IMediaSeeking> seeking;
        EXPECT_HR(S_OK, output->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()));
        // Runs after the connection and before Run, so new positions hold from the first sample
        // on.
        seek(seeking.Get());
        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
        EXPECT_HR(S_OK, control->Run());
        // The sink is read only after the end of the stream and the stop, when no more samples
        // arrive. A timeout is reported, but the graph is still stopped.
        EXPECT_TRUE(sink->WaitEndOfStream(1, 10000));
        control->Stop();
        if (samples) {
            *samples = sink->Samples();
        }
        return sink->Bytes();
    }

    // Outlives the locals of a test body, so the filters that opened a file are gone before the
    // directory is removed.
    ScratchDirectory directory;
};

TEST_F(LibavAudioSourceTest, RefusesWhatIsNoAudioAndNamesAMissingFile) {
    // The name promises audio but the content is text, so the refusal must come from looking into
    // the file.
    const std::string text = directory.Path() + "/notes.mp3";
    std::FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("a shopping list\n", file);
    std::fclose(file);
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter = Load(text, &hr);
    EXPECT_HR(VFW_E_UNKNOWN_FILE_TYPE, hr);
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    filter->EnumPins(pins.Receive());
    EXPECT_EQ(pins->Next(1, pin.Receive(), nullptr), S_FALSE) << "no pin without a file";

    Load(directory.Path() + "/missing.flac", &hr);
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);
}

TEST_F(LibavAudioSourceTest, DeliversWhatFfmpegDecodesInContiguousTimes) {
    const std::string flac = MakeFile("tone.flac", "-c:a flac");
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> source = Load(flac, &hr);
    ASSERT_HR(S_OK, hr);
    std::vector<TestSink::Received> samples;
    LONGLONG duration = 0;
    // The callback only reads the duration and moves nothing, so the whole file is played.
    const std::vector<BYTE> bytes = Play(
        source.Get(), [&](IMediaSeeking* seeking) { EXPECT_HR(S_OK, seeking->GetDuration(&duration)); }, &samples);
    EXPECT_EQ(duration, kSecond);
    const std::string expected = FfmpegPcm(flac);
    EXPECT_EQ(bytes.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a difference does not print two buffers of about 176,400
    // bytes; the size check above already tells a wrong length.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected) << "the same samples";
    // Each sample must start exactly where the one before stopped. With the first at 0 and the
    // last stop at 10,000,000, there is neither a gap nor an overlap in the second.
    REFERENCE_TIME next = 0;
    for (const TestSink::Received& sample : samples) {
        EXPECT_EQ(sample.start, next);
        next = sample.stop;
    }
    EXPECT_EQ(next, kSecond);
}

TEST_F(LibavAudioSourceTest, StartsAtTheSeekPositionAndEndsAtTheStopPosition) {
    const std::string flac = MakeFile("tone.flac", "-c:a flac");
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> source = Load(flac, &hr);
    ASSERT_HR(S_OK, hr);
    std::vector<TestSink::Received> samples;
    const std::vector<BYTE> bytes = Play(
        source.Get(),
        [](IMediaSeeking* seeking) {
            // From 5,000,000 to 7,500,000, the same quarter second that FfmpegPcm cuts with a
            // start of 0.5 and a length of 0.25.
            LONGLONG start = kSecond / 2, stop = kSecond * 3 / 4;
            EXPECT_HR(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                  AM_SEEKING_AbsolutePositioning));
        },
        &samples);
    // A quarter of a second from the middle, sample for sample, its times from the new segment's start.
    const std::string expected = FfmpegPcm(flac, 0.5, 0.25);
    // 44100 / 4 is 11025 frames, and a frame of two 16-bit channels has 4 bytes, so 44100 bytes
    // are due.
    EXPECT_EQ(bytes.size(), size_t(44100 / 4 * 4));
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected.substr(0, bytes.size()));
    // Stops the test here if nothing arrived, since front() needs an element.
    ASSERT_FALSE(samples.empty());
    // Sample times count from the seek position, so the first is 0 and not 5,000,000.
    EXPECT_EQ(samples.front().start, 0);
}

TEST_F(LibavAudioSourceTest, DeliversFloatAs24BitPcm) {
    const std::string w64 = MakeFile("tone.w64", "-c:a pcm_f32le");
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> source = Load(w64, &hr);
    ASSERT_HR(S_OK, hr);
    ComPtr<IFileSourceFilter> file;
    source->QueryInterface(IID_IFileSourceFilter, file.ReceiveVoid());
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type = {};
    // The name and the format block are allocated for the caller, who must free both.
    ASSERT_HR(S_OK, file->GetCurFile(&name, &type));
    EXPECT_EQ(std::basic_string<WCHAR>(name), WindowsName(w64));
    CoTaskMemFree(name);
    ASSERT_GE(type.cbFormat, sizeof(WAVEFORMATEXTENSIBLE));
    // Copied by value because FreeMediaType releases the block that pbFormat points to, and the
    // fields are read after that.
    const WAVEFORMATEXTENSIBLE format = *reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(type.pbFormat);
    FreeMediaType(type);
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format.Format.wBitsPerSample, 24);
    EXPECT_EQ(format.Samples.wValidBitsPerSample, 24);
    EXPECT_EQ(format.Format.nChannels, 2);
    EXPECT_TRUE(IsEqualGUID(format.SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
    const std::vector<BYTE> bytes = Play(source.Get(), [](IMediaSeeking*) {});
    // Three packed bytes per sample give 44100 * 2 * 3 = 264,600; samples kept in 4 bytes would
    // give 352,800.
    EXPECT_EQ(bytes.size(), size_t(44100 * 2 * 3));
}

} // namespace
