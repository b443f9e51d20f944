// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter as an application meets it, through a graph built the way DirectShow documents it: the file's
// source by AddSourceFilter or RenderFile, the chain by Render or Connect, the file sink, the settings, the
// run, the events, the error objects and the graph's seeking. On Linux, over the platform's File Source
// (Async) and WAVE parser and the runtime stand-in; files are judged by FFmpeg's ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/PathLimits.h"
#include "platform/wmsdk.h"
#include "scrivane/IEncoderConfig.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/dshow/TestFilters.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/support/WaveFile.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"

namespace {

namespace fs = std::filesystem;
using namespace filtertest;

// Builds filter graphs round the encoder filter, plays a generated two-second WAV file through
// them and judges the files they write. The fixture makes a scratch folder, the song, an empty
// graph and a filter not yet in it; BuildFromSong joins these, and RunToEnd drives the graph to
// completion and stops it. Only then is the output probed, since stopping finishes the file. Tests
// of a failing start build a similar chain and read the cause from the thread's error object.
// Parameterized fixtures derive from the common one, so their rows run on the same setup.
constexpr LONG kWait = 20000; // ms
// As 16-bit stereo at 44100 Hz this is 352800 bytes of PCM, and 20000000 units of the graph's 100
// ns time.
constexpr double kSongSeconds = 2.0;

// The file's audio stream as FFmpeg reads it: WMA at this rate and channel count.
void ExpectWma(const std::string& path, int sampleRate, int channels) {
    const judge::StreamInfo stream = judge::Probe(path);
    EXPECT_EQ(stream.codec, "wmav2") << path;
    EXPECT_EQ(stream.sampleRate, sampleRate) << path;
    EXPECT_EQ(stream.channels, channels) << path;
}

// Takes the calling thread's error object and returns its description, or an empty string when
// there is none. GetErrorInfo also clears the object, so a second call after the same failure
// would find nothing; a caller that needs the text twice keeps it.
std::string Description() {
    ComPtr<IErrorInfo> info;
    BSTR text = nullptr;
    if (GetErrorInfo(0, info.Receive()) != S_OK || FAILED(info->GetDescription(&text)) || !text) {
        return "";
    }
    // The BSTR belongs to the caller, so the text is copied out before it is freed.
    std::string narrow = Narrow(text);
    SysFreeString(text);
    return narrow;
}

class ApplicationGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // A parameterized test's name holds a slash, as in
        // "TheRunFailsWithItsCauseNamed/Professional", so this can be a nested path;
        // create_directories below makes all its levels.
        scratch = fs::absolute("application-" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        song = Path("song.wav");
        WriteSong(song);
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        graph.As(IID_IMediaControl, control);
        graph.As(IID_IMediaEvent, events);
        filter = CreateFilter();
        sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        config = Query<IEncoderConfig>(filter.Get(), IID_IEncoderConfig);
    }
    // Stops the graph before anything is released, then lets go of the filter's interfaces and the
    // graph's, and deletes the folder last, once the fixture no longer holds the objects that use
    // its files. control is still null when SetUp could not create the graph, hence the check.
    void TearDown() override {
        if (control) {
            control->Stop();
        }
        config.Reset();
        sink.Reset();
        filter.Reset();
        events.Reset();
        control.Reset();
        graph.Reset();
        fs::remove_all(scratch);
    }

    std::string Path(const std::string& name) const { return (scratch / name).string(); }
    static WideString Name(const std::string& host) { return Wide(host); } // the platform takes POSIX paths

    // Writes a WAV file whose header is given the number of bytes that follow. Stereo gives 44100
    // * 4 * 2.0 = 352800 bytes, thus 176400 samples of two bytes, which is why the loop stops at
    // bytes / 2.
    static void WriteSong(const std::string& path, WORD channels = 2) {
        const WAVEFORMATEX format = dshowtest::PcmFormat(44100, channels);
        const uint32_t bytes = uint32_t(format.nAvgBytesPerSec * kSongSeconds);
        std::string file = PcmWaveHeader(format, bytes);
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            // The sine advances once a sample, not once a frame, so the two channels of a stereo
            // file take turns along it.
            PutLittleEndian(file, uint32_t(int16_t(8000 * std::sin(i * 0.05))), 2);
        }
        std::ofstream(path, std::ios::binary) << file;
    }

    // The filter in the graph, named; the song's source added and rendered.
    HRESULT BuildFromSong(const std::string& output) {
        // The filter must be in the graph before Render, which needs somewhere for the audio to
        // end; without it rendering fails with VFW_E_CANNOT_RENDER, as a row of SourceTest shows.
        EXPECT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
        EXPECT_HR(S_OK, sink->SetFileName(Name(output).c_str(), nullptr));
        ComPtr<IBaseFilter> source;
        HRESULT hr = graph->AddSourceFilter(Name(song).c_str(), WIDE("song"), source.Receive());
        if (FAILED(hr)) {
            return hr;
        }
        return graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get());
    }

    // Run to the end of the stream and stop: the file is finished.
    void RunToEnd() {
        // A failed assertion leaves only this helper, so the caller still goes on to its own
        // checks. Waiting for EC_COMPLETE before Stop matters: stopping earlier could cut the song
        // short.
        ASSERT_HR(S_OK, control->Run());
        LONG code = 0;
        EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
        EXPECT_EQ(code, EC_COMPLETE);
        ASSERT_HR(S_OK, control->Stop());
    }

    // Counts what the graph itself enumerates, so filters that rendering added are included.
    int MemberCount() {
        ComPtr<IEnumFilters> members;
        graph->EnumFilters(members.Receive());
        int count = 0;
        ComPtr<IBaseFilter> member;
        while (members->Next(1, member.Receive(), nullptr) == S_OK) {
            ++count;
        }
        return count;
    }

    fs::path scratch;
    std::string song;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    // One filter object seen through three interfaces. It is created outside the graph, so a test
    // can configure it first or use another in its place.
    ComPtr<IBaseFilter> filter;
    ComPtr<IFileSinkFilter> sink;
    ComPtr<IEncoderConfig> config;
};

TEST_F(ApplicationGraphTest, AddSourceFilterAndRenderEncodeTheSong) {
    const std::string output = Path("song.wma");
    ASSERT_HR(S_OK, BuildFromSong(output));
    EXPECT_EQ(MemberCount(), 3) << "source, WAVE parser, Orvell Scrivane";
    RunToEnd();
    ExpectWma(output, 44100, 2);
}

// Another audio format: its check bytes pick the libavformat source, whose PCM the filter in the graph takes.
TEST_F(ApplicationGraphTest, AFlacFileGoesThroughTheLibavformatSource) {
    const std::string flac = Path("song.flac");
    ASSERT_TRUE(shell::Run("ffmpeg -nostdin -v error -i " + shell::Quote(song) + " " + shell::Quote(flac)));
    ASSERT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
    ASSERT_HR(S_OK, sink->SetFileName(Name(Path("flac.wma")).c_str(), nullptr));
    ComPtr<IBaseFilter> source;
    ASSERT_HR(S_OK, graph->AddSourceFilter(Name(flac).c_str(), nullptr, source.Receive()));
    CLSID classId;
    Query<IPersist>(source.Get(), IID_IPersist)->GetClassID(&classId);
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_LibavAudioSource));
    ASSERT_HR(S_OK, graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    RunToEnd();
    ExpectWma(Path("flac.wma"), 44100, 2);
}

// Each row: the file the source is asked for, what the graph has besides it, and the results.
struct SourceCase {
    const char* name;
    const char* file;     // in the scratch folder
    const char* contents; // "song": a WAV file; anything else: those bytes
    bool withFilter;      // Orvell Scrivane is in the graph
    HRESULT added;        // AddSourceFilter
    HRESULT rendered;     // RenderFile (when AddSourceFilter succeeds)
};

class SourceTest : public ApplicationGraphTest, public ::testing::WithParamInterface<SourceCase> {};

// Adds the source alone to check its class, takes it out, then lets RenderFile do the whole job on
// the same file. This tells a wrong source from a chain that cannot be completed.
TEST_P(SourceTest, TheSourceComesFromTheContentsAndTheChainEndsInAFilterOfTheGraph) {
    const SourceCase& row = GetParam();
    const std::string file = Path(row.file);
    if (row.contents && std::string(row.contents) == "song") {
        WriteSong(file);
    } else if (row.contents) {
        std::ofstream(file, std::ios::binary) << row.contents;
    }
    if (row.withFilter) {
        ASSERT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
    }
    ComPtr<IBaseFilter> source;
    EXPECT_HR(row.added, graph->AddSourceFilter(Name(file).c_str(), nullptr, source.Receive()));
    // Rows whose source is refused end here; their S_OK for rendering is a filler that is not
    // read.
    if (FAILED(row.added)) {
        EXPECT_FALSE(source);
        return;
    }
    CLSID classId;
    ComPtr<IPersist>(Query<IPersist>(source.Get(), IID_IPersist))->GetClassID(&classId);
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_AsyncReader));
    // Taken out before the count, because RenderFile adds its own source: with the encoder filter
    // present the members go from 1 to 3, the new ones being source and parser.
    ASSERT_HR(S_OK, graph->RemoveFilter(source.Get()));
    const int before = MemberCount();
    EXPECT_HR(row.rendered, graph->RenderFile(Name(file).c_str(), nullptr));
    EXPECT_EQ(MemberCount(), SUCCEEDED(row.rendered) ? before + 2 : before)
        << "a chain that fails leaves nothing behind";
}

// b.wav and c.bin hold the same bytes: the .wav name is enough to get a source, whose rendering
// then fails, while .bin gets none. a.dat shows the reverse, a WAV file recognised by its bytes
// under another name.
INSTANTIATE_TEST_SUITE_P(
    Files, SourceTest,
    ::testing::Values(
        SourceCase{"Wave", "a.wav", "song", true, S_OK, S_OK},
        SourceCase{"WaveByItsBytesWhateverItsName", "a.dat", "song", true, S_OK, S_OK},
        SourceCase{"NoFilterThatEndsTheAudio", "a.wav", "song", false, S_OK, VFW_E_CANNOT_RENDER},
        SourceCase{"NamedWaveButNoWave", "b.wav", "not a RIFF file", true, S_OK, VFW_E_CANNOT_RENDER},
        SourceCase{"UnknownBytes", "c.bin", "not a RIFF file", true, VFW_E_UNKNOWN_FILE_TYPE, S_OK},
        SourceCase{"Missing", "missing.wav", nullptr, true, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationGraphTest, ThePlatformsFiltersAreCreatableAndMappedAndConnectGoesThroughTheParser) {
    ComPtr<IFilterMapper2> mapper;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.ReceiveVoid()));
    // A major type and a subtype make one pair, so the mapper is told 1 type for these two GUIDs.
    const GUID wave[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_WAVE};
    ComPtr<IEnumMoniker> monikers;
    ASSERT_HR(S_OK,
              mapper->EnumMatchingFilters(monikers.Receive(), 0, TRUE, MERIT_UNLIKELY, TRUE, 1, wave, nullptr,
                                          nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr));
    ComPtr<IMoniker> moniker;
    ASSERT_HR(S_OK, monikers->Next(1, moniker.Receive(), nullptr)) << "the WAVE parser is mapped";
    ComPtr<IBaseFilter> parser;
    ASSERT_HR(S_OK, moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, parser.ReceiveVoid()));
    CLSID classId;
    Query<IPersist>(parser.Get(), IID_IPersist)->GetClassID(&classId);
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_WAVEParser));

    ComPtr<IBaseFilter> reader;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reader.ReceiveVoid()));
    ASSERT_HR(
        S_OK,
        Query<IFileSourceFilter>(reader.Get(), IID_IFileSourceFilter)->Load(Name(song).c_str(), nullptr));
    ASSERT_HR(S_OK, graph->AddFilter(reader.Get(), WIDE("reader")));
    ASSERT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
    ASSERT_HR(S_OK, sink->SetFileName(Name(Path("connected.wma")).c_str(), nullptr));
    // The reader gives a byte stream and the encoder filter takes PCM, so Connect has to put the
    // parser between them; the count of 3 below is reader, parser and encoder.
    EXPECT_HR(S_OK,
              graph->Connect(FirstPin(reader.Get(), PINDIR_OUTPUT).Get(), InputPin(filter.Get()).Get()));
    EXPECT_EQ(MemberCount(), 3);
    RunToEnd();
    EXPECT_EQ(judge::Probe(Path("connected.wma")).codec, "wmav2");
}

// Naming touches nothing; the run's start prepares the place and fails, as a failure, without a name.
TEST_F(ApplicationGraphTest, NamingAndResults) {
    const std::string old = Path("old.wma");
    std::ofstream(old) << "the old file";
    ASSERT_HR(S_OK, sink->SetFileName(Name(old).c_str(), nullptr));
    const std::string deep = Path("new/dir/x.wma");
    ASSERT_HR(S_OK, sink->SetFileName(Name(deep).c_str(), nullptr));
    EXPECT_FALSE(fs::exists(Path("new"))) << "naming a file makes no folder";
    EXPECT_TRUE(fs::exists(old)) << "naming another file leaves the old one alone";
    const WideString tooLong(kLongestStoredName + 1, 'n');
    // 0xCE is 206, the Win32 code for a file name that is too long.
    EXPECT_HR(HRESULT(0x800700CE), sink->SetFileName(tooLong.c_str(), nullptr));
    EXPECT_NE(Description().find("longer than " + std::to_string(kLongestStoredName)), std::string::npos);

    ComPtr<IFileSinkFilter> unnamedSink;
    // This filter joins the graph in place of the fixture's, which was named above, so that the
    // start meets one without a name.
    ComPtr<IBaseFilter> unnamed = CreateFilter();
    ASSERT_HR(S_OK, graph->AddFilter(unnamed.Get(), WIDE("unnamed")));
    ComPtr<IBaseFilter> source;
    ASSERT_HR(S_OK, graph->AddSourceFilter(Name(song).c_str(), nullptr, source.Receive()));
    ASSERT_HR(S_OK, graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    // 0x7B is 123, the Win32 code for an invalid name. Building the chain without a name
    // succeeded; the start is what needs one.
    EXPECT_HR(HRESULT(0x8007007B), control->Run());
    EXPECT_NE(Description().find("no output file is named"), std::string::npos);
    control->Stop();

    // The POSIX path's folders are made at the start, and the run writes there.
    ASSERT_HR(
        S_OK,
        Query<IFileSinkFilter>(unnamed.Get(), IID_IFileSinkFilter)->SetFileName(Name(deep).c_str(), nullptr));
    RunToEnd();
    EXPECT_TRUE(fs::is_regular_file(deep));
    EXPECT_TRUE(fs::exists(old));
}

// The override's unflagged values are the input's, in both conversion modes: a mono override of a stereo
// 44.1 kHz input encodes mono at 44.1 kHz.
TEST_F(ApplicationGraphTest, OverrideFlags) {
    struct Row {
        DWORD settingsSize;
        DWORD flags;
        int channels; // encoded, at the input's 44.1 kHz
    };
    // The two sizes pick the two conversion modes, and both must encode mono when the channels are
    // flagged. With no flag the override's 1 channel is ignored and the input's 2 remain.
    const Row rows[] = {
        {ENCODER_SETTINGS_SIZE, OVERRIDE_CHANNELS, 1},
        {ENCODER_SETTINGS_SHORT_SIZE, OVERRIDE_CHANNELS, 1},
        {ENCODER_SETTINGS_SIZE, 0, 2},
    };
    ASSERT_HR(S_OK, BuildFromSong(Path("override.wma")));
    for (const Row& row : rows) {
        EncoderSettings settings = {row.settingsSize, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0};
        ASSERT_HR(S_OK, config->SetEncoderSettings(&settings));
        // Bits and rate are 0 and not flagged in these rows; taken literally they would give no
        // usable format, so the 44100 Hz expected below has to come from the input.
        OutputFormatOverride mono = {20, 1, 0, 0, row.flags};
        ASSERT_HR(S_OK, config->SetOutputFormatOverride(&mono));
        RunToEnd();
        SCOPED_TRACE(std::to_string(row.settingsSize) + " bytes, flags " + std::to_string(row.flags));
        ExpectWma(Path("override.wma"), 44100, row.channels);
        ComPtr<IMediaSeeking> seeking;
        graph.As(IID_IMediaSeeking, seeking);
        LONGLONG start = 0;
        // After a completed run the graph stands at its end. Seeking to 0 gives the next row the
        // whole song; the stop position is left alone, so its pointer may be null.
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
}

// Each row: a setup that makes the start fail, and the words its error object must hold.
struct CauseCase {
    const char* name;
    // Runs before the graph is built and may change the settings or replace the output path. A
    // plain function pointer is enough, since the rows' lambdas capture nothing.
    void (*setUp)(ApplicationGraphTest& test, IEncoderConfig* config, std::string* output);
    const char* words;
};

class CauseTest : public ApplicationGraphTest, public ::testing::WithParamInterface<CauseCase> {
public:
    // Path is protected in the fixture and the rows' lambdas stand outside the class, so the one
    // that needs a scratch path casts its test to CauseTest and calls this.
    std::string PathFor(const std::string& name) const { return Path(name); }
};

TEST_P(CauseTest, TheRunFailsWithItsCauseNamed) {
    const CauseCase& row = GetParam();
    std::string output = Path("out.wma");
    row.setUp(*this, config.Get(), &output);
    // Naming and building must succeed even with a setup that cannot run: the cause comes out at
    // Run.
    ASSERT_HR(S_OK, BuildFromSong(output));
    ComPtr<ISupportErrorInfo> support = Query<ISupportErrorInfo>(filter.Get(), IID_ISupportErrorInfo);
    ASSERT_TRUE(support);
    // IMediaFilter is the interface through which the graph starts the filter, so error objects
    // must be promised for it; S_FALSE is the answer for an interface not covered.
    EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IMediaFilter));
    EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IWMHeaderInfo));
    EXPECT_HR(E_FAIL, control->Run());
    const std::string description = Description();
    EXPECT_NE(description.find(row.words), std::string::npos) << description;
    // The path may be missing or, in one row, a directory; is_regular_file comes first because
    // file_size throws for a missing file.
    EXPECT_FALSE(fs::is_regular_file(output) && fs::file_size(output) > 0) << "a failed start writes nothing";
    EXPECT_FALSE(fs::exists(Path("new"))) << "a failed start leaves no folder it made";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CauseTest,
    ::testing::Values(
        CauseCase{"FolderInTheWay",
                  [](ApplicationGraphTest&, IEncoderConfig*, std::string* output) {
                      const std::string blocked = fs::path(*output).parent_path() / "blocked";
                      // A plain file stands where a folder is needed, so blocked/inner cannot be
                      // made, and the message must name the obstacle.
                      std::ofstream(blocked) << "a file";
                      *output = blocked + "/inner/out.wma";
                  },
                  "blocked"},
        CauseCase{
            "BitRateNotOffered",
            [](ApplicationGraphTest&, IEncoderConfig* config, std::string*) {
                EncoderSettings settings = {ENCODER_SETTINGS_SIZE, 0, 7, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0};
                config->SetEncoderSettings(&settings);
            },
            "offers no Windows Media Audio format for 44100 Hz, 2 channels, 16 bits at 7 bits per second"},
        CauseCase{"Professional",
                  [](ApplicationGraphTest&, IEncoderConfig* config, std::string*) {
                      EncoderSettings settings = {ENCODER_SETTINGS_SIZE, 0, 128000, 0, 0, 0,
                                                  ENCODER_CODEC_WMA_PRO, 0, 0};
                      config->SetEncoderSettings(&settings);
                  },
                  "Windows Media Audio Professional"},
        CauseCase{"FileNamePastTheLongestName",
                  [](ApplicationGraphTest& test, IEncoderConfig*, std::string* output) {
                      *output = static_cast<CauseTest&>(test).PathFor("new/deeper/" + std::string(300, 'n') + ".wma");
                  },
                  "its name is longer than the file system takes"},
        CauseCase{"DirectoryAtTheName",
                  [](ApplicationGraphTest&, IEncoderConfig*, std::string* output) {
                      // Makes a folder with the output's very name, out.wma, so the path exists
                      // but cannot be opened for writing as a file.
                      fs::create_directories(*output);
                  },
                  "cannot be written"}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationGraphTest, TheSameFileInTwoGraphsFailsTheSecond) {
    const std::string output = Path("shared.wma");
    ASSERT_HR(S_OK, BuildFromSong(output));
    // Pausing starts the first run and holds it before the song can finish, so its file is still
    // being written when the second graph starts.
    ASSERT_HR(S_OK, control->Pause());

    ComPtr<IGraphBuilder> second;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     second.ReceiveVoid()));
    ComPtr<IBaseFilter> other = CreateFilter();
    ASSERT_HR(S_OK, second->AddFilter(other.Get(), WIDE("second")));
    ASSERT_HR(
        S_OK,
        Query<IFileSinkFilter>(other.Get(), IID_IFileSinkFilter)->SetFileName(Name(output).c_str(), nullptr));
    ComPtr<IBaseFilter> source;
    ASSERT_HR(S_OK, second->AddSourceFilter(Name(song).c_str(), nullptr, source.Receive()));
    ASSERT_HR(S_OK, second->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    ComPtr<IMediaControl> secondControl;
    second.As(IID_IMediaControl, secondControl);
    EXPECT_HR(E_FAIL, secondControl->Run());
    EXPECT_NE(Description().find("is being written by another run"), std::string::npos);
    secondControl->Stop();
    control->Stop();
}

// The graph's seeking: the duration from upstream, the position from the stream time while running.
TEST_F(ApplicationGraphTest, SeekingAndPosition) {
    ASSERT_HR(S_OK, BuildFromSong(Path("seek.wma")));
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, graph.As(IID_IMediaSeeking, seeking));
    ASSERT_HR(S_OK, graph.As(IID_IMediaPosition, position));
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, seeking->GetDuration(&duration));
    // 2.0 seconds times 10000000 units of 100 ns is 20000000; IMediaPosition below gives the same
    // length in seconds.
    EXPECT_EQ(duration, LONGLONG(kSongSeconds * 10000000));
    REFTIME seconds = 0;
    ASSERT_HR(S_OK, position->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(seconds, kSongSeconds);
    DWORD capabilities = 0;
    ASSERT_HR(S_OK, seeking->GetCapabilities(&capabilities));
    EXPECT_TRUE(capabilities & AM_SEEKING_CanGetDuration);
    LONGLONG current = -1;
    ASSERT_HR(S_OK, seeking->GetCurrentPosition(&current));
    EXPECT_EQ(current, 0);

    ASSERT_HR(S_OK, control->Run());
    LONGLONG last = 0;
    LONG code = 0;
    // Progress as an application shows it: the position moves on while the file is written.
    while (events->WaitForCompletion(50, &code) == E_ABORT) {
        ASSERT_HR(S_OK, seeking->GetCurrentPosition(&current));
        EXPECT_GE(current, last);
        EXPECT_LE(current, duration);
        last = current;
    }
    EXPECT_EQ(code, EC_COMPLETE);
    // Read before Stop, so it is completion, not stopping, that puts the position at 2.0.
    ASSERT_HR(S_OK, position->get_CurrentPosition(&seconds));
    EXPECT_DOUBLE_EQ(seconds, kSongSeconds) << "a completed run stands at its end";
    ASSERT_HR(S_OK, control->Stop());
}

} // namespace
