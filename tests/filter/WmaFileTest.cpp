// A whole run on Linux through the real runtime stand-in: a test source feeds the filter in the platform's
// filter graph, and the file it leaves is a Windows Media Audio file that FFmpeg's own tools read and decode
// to the length that went in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/dshow/TestFilters.h"
#include "tests/dshow/TestSupport.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using namespace filtertest;
using dshowtest::TestSource;

constexpr LONG kWait = 20000; // ms

// The standard output of a shell command.
std::string Output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            text.append(chunk, got);
        }
        pclose(pipe);
    }
    return text;
}

TEST(WmaFile, AGraphRunLeavesAFileThatDecodesToItsLength) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    char fullName[MAX_PATH];
    ASSERT_NE(GetFullPathNameA("filter-wma-test.wma", MAX_PATH, fullName, nullptr), 0u);
    const std::string host = HostPath(fullName);
    std::remove(host.c_str());

    constexpr int kBuffers = 20; // of 0.1 s: two seconds of 16-bit stereo at 44100 Hz
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
        ASSERT_HR(S_OK, graph.As(IID_IMediaEvent, events));
        ComPtr<IBaseFilter> filter = CreateFilter();
        ComPtr<IFileSinkFilter> sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        ASSERT_HR(S_OK, sink->SetFileName(Wide(fullName).c_str(), nullptr));
        TestSource::Settings settings;
        settings.format = dshowtest::PcmFormat(44100, 2);
        settings.samples = kBuffers;
        settings.framesPerBuffer = 4410;
        ComPtr<IBaseFilter> source;
        source.Attach(TestSource::Create(settings));
        ASSERT_HR(S_OK, graph->AddFilter(source.Get(), WIDE("source")));
        ASSERT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
        ASSERT_HR(S_OK, graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                             InputPin(filter.Get()).Get(), nullptr));
        ASSERT_HR(S_OK, control->Run());
        LONG code = 0;
        EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
        EXPECT_EQ(code, EC_COMPLETE);
        ASSERT_HR(S_OK, control->Stop());
    }

    EXPECT_EQ(
        Output("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 '" +
               host + "'"),
        "codec_name=wmav2\nsample_rate=44100\nchannels=2\n");
    const std::string pcm =
        Output("ffmpeg -v error -i '" + host + "' -f s16le -ac 2 -ar 44100 - 2>/dev/null");
    const double seconds = pcm.size() / 176400.0;
    EXPECT_NEAR(seconds, kBuffers / 10.0, 0.1) << "decoded " << pcm.size() << " bytes";
    // The source's bytes are no tone, but loud: the decoded audio must not be silence.
    double energy = 0;
    const auto* samples = reinterpret_cast<const short*>(pcm.data());
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        energy += double(samples[i]) * samples[i];
    }
    EXPECT_GT(std::sqrt(energy / std::max<size_t>(pcm.size() / 2, 1)), 1000.0);
    std::remove(host.c_str());
}

} // namespace
