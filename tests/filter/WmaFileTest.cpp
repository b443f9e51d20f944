// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole run on Linux through the real runtime stand-in: a test source feeds the filter in the platform's
// filter graph, and the file it leaves is a Windows Media Audio file that FFmpeg's own tools read and decode
// to the length that went in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/filter/FilterTestSupport.h"
#include "platform/wmsdk.h"
#include "tests/support/ffmpeg/FfmpegJudge.h"

namespace {

using namespace filtertest;
using dshowtest::TestSource;

constexpr LONG kWait = 20000; // ms

constexpr int kBuffers = 20; // of 0.1 s: two seconds of 16-bit stereo at 44100 Hz

// The host path of a file in the current directory, with nothing under it.
std::string ScratchFile(const char* name, char* fullName) {
    EXPECT_NE(GetFullPathNameA(name, MAX_PATH, fullName, nullptr), 0u);
    const std::string host = HostPath(fullName);
    std::remove(host.c_str());
    return host;
}

// A test source feeds the filter in the platform's filter graph to the end of its stream, into fullName.
void RunGraph(IBaseFilter* filter, const char* fullName) {
    ComPtr<IGraphBuilder> graph;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.ReceiveVoid()));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
    ASSERT_HR(S_OK, graph.As(IID_IMediaEvent, events));
    ComPtr<IFileSinkFilter> sink = Query<IFileSinkFilter>(filter, IID_IFileSinkFilter);
    ASSERT_HR(S_OK, sink->SetFileName(Wide(fullName).c_str(), nullptr));
    TestSource::Settings settings;
    settings.format = dshowtest::PcmFormat(44100, 2);
    settings.samples = kBuffers;
    settings.framesPerBuffer = 4410;
    ComPtr<IBaseFilter> source;
    source.Attach(TestSource::Create(settings));
    ASSERT_HR(S_OK, graph->AddFilter(source.Get(), WIDE("source")));
    ASSERT_HR(S_OK, graph->AddFilter(filter, WIDE("Orvell Scrivane")));
    ASSERT_HR(S_OK, graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), InputPin(filter).Get(),
                                         nullptr));
    ASSERT_HR(S_OK, control->Run());
    LONG code = 0;
    EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_HR(S_OK, control->Stop());
}

TEST(WmaFile, AGraphRunLeavesAFileThatDecodesToItsLength) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    char fullName[MAX_PATH];
    const std::string host = ScratchFile("filter-wma-test.wma", fullName);
    RunGraph(CreateFilter().Get(), fullName);

    const judge::StreamInfo stream = judge::Probe(host);
    EXPECT_EQ(stream.codec, "wmav2");
    EXPECT_EQ(stream.sampleRate, 44100);
    EXPECT_EQ(stream.channels, 2);
    const std::vector<float> decoded = judge::Decode(host);
    EXPECT_NEAR(decoded.size() / (2 * 44100.0), kBuffers / 10.0, 0.1)
        << "decoded " << decoded.size() << " samples";
    // The source's bytes are no tone, but loud: the decoded audio must not be silence.
    EXPECT_GT(judge::LevelDb(decoded, 2, 0), -30.0);
    std::remove(host.c_str());
}

HRESULT SetString(IWMHeaderInfo* header, const WCHAR* name, const std::string& value) {
    const WideString wide = Wide(value);
    return header->SetAttribute(0, name, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(wide.c_str()),
                                static_cast<WORD>((wide.size() + 1) * sizeof(WCHAR)));
}

std::vector<BYTE> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What an application sets through the filter's IWMHeaderInfo, FFmpeg reads back from the file: the tags
// and the front cover with its bytes.
TEST(WmaFile, TagsSetOnTheFilterAreInTheFile) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    char fullName[MAX_PATH];
    const std::string host = ScratchFile("filter-wma-tags.wma", fullName);
    char coverName[MAX_PATH];
    const std::string cover = ScratchFile("filter-wma-cover.jpg", coverName);
    ASSERT_EQ(shell::Capture("ffmpeg -nostdin -v error -f lavfi -i color=c=blue:s=16x16 -frames:v 1 '" + cover +
                     "' && echo made"),
              "made\n");
    std::vector<BYTE> jpeg = FileBytes(cover);
    ASSERT_FALSE(jpeg.empty());

    struct Tag {
        const WCHAR* name;
        const char* value;
        const char* probed; // ffprobe's name for it
    };
    const Tag tags[] = {
        {g_wszWMTitle, "Night Train", "title"},    {g_wszWMAuthor, "Orvell", "artist"},
        {g_wszWMAlbumTitle, "Tapes", "album"},     {g_wszWMAlbumArtist, "The Orvells", "album_artist"},
        {g_wszWMGenre, "Folk", "genre"},           {g_wszWMComposer, "A. Orvell", "composer"},
        {g_wszWMDescription, "Take 2", "comment"}, {g_wszWMCopyright, "(c) Orvell", "copyright"},
        {g_wszWMTrackNumber, "7", "track"},        {g_wszWMYear, "1987", "WM/Year"},
    };
    {
        ComPtr<IBaseFilter> filter = CreateFilter();
        ComPtr<IWMHeaderInfo> header = Query<IWMHeaderInfo>(filter.Get(), IID_IWMHeaderInfo);
        ASSERT_TRUE(header);
        for (const Tag& tag : tags) {
            ASSERT_HR(S_OK, SetString(header.Get(), tag.name, tag.value));
        }
        WideString mimeType = Wide("image/jpeg");
        WideString description = Wide("Front cover");
        WM_PICTURE picture = {&mimeType[0], 3, &description[0], static_cast<DWORD>(jpeg.size()), jpeg.data()};
        ASSERT_HR(S_OK, header->SetAttribute(0, g_wszWMPicture, WMT_TYPE_BINARY,
                                             reinterpret_cast<const BYTE*>(&picture), sizeof(picture)));
        RunGraph(filter.Get(), fullName);
    }

    const std::string probed = judge::ProbeTags(host);
    for (const Tag& tag : tags) {
        EXPECT_NE(probed.find(std::string(tag.probed) + "=" + tag.value + "\n"), std::string::npos)
            << tag.probed << " in\n"
            << probed;
    }
    const std::string copied = host + ".jpg";
    std::remove(copied.c_str());
    shell::Capture("ffmpeg -nostdin -v error -i '" + host + "' -map 0:v -c copy -f image2 '" + copied + "'");
    EXPECT_EQ(FileBytes(copied), jpeg) << "the attached picture's bytes";
    std::remove(copied.c_str());
    std::remove(cover.c_str());
    std::remove(host.c_str());
}

} // namespace
