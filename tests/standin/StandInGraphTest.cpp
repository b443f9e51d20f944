// SPDX-License-Identifier: LGPL-2.1-or-later
// The module as a Windows application loads it, under Wine: Wine's filter graph, its File Source (Async) and
// WAVE parser found by AddSourceFilter and Render, and our filter from scrivane.ax through its class
// factory, encoding through the runtime stand-in beside the program. Each row of settings gives a file
// whose header is read back: the stream's format, the duration of the input, the tags and the cover.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "platform/wmsdk.h"
#include "scrivane/IEncoderConfig.h"
#include "scrivane/OrvellScrivane.h"
#include "tests/standin/StandInCases.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/wmruntime/AsfInspector.h"

namespace {

using Text = std::basic_string<WCHAR>;

constexpr LONG kWait = 30000; // ms

std::string ExecutableDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1);
}

Text Wide(const std::string& text) {
    return Text(text.begin(), text.end());
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(Word(bytes, at)) | uint32_t(Word(bytes, at + 2)) << 16;
}

struct GraphCase {
    const char* name;
    WORD inputChannels;
    EncoderSettings settings;
    DWORD overrideChannels; // 0: no override
    const char* threads;    // the runtime's thread setting
    bool tagged;            // a title and a cover
    WORD outputChannels;
};

// Mono and stereo, constant bit rate and quality, the writer's conversion (the whole settings record) and the
// filter's (its short form), tags and a cover, one encoder thread and several.
const GraphCase kCases[] = {
    {"StereoCbr", 2, {ENCODER_SETTINGS_SIZE, 0, 128000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "1", false, 2},
    {"MonoInput", 1, {ENCODER_SETTINGS_SIZE, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "2", false, 1},
    {"StereoQuality", 2, {ENCODER_SETTINGS_SIZE, 90, 0, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "3", false, 2},
    {"WritersConversion", 2, {ENCODER_SETTINGS_SIZE, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 1, "2", false,
     1},
    {"FiltersConversion", 2, {ENCODER_SETTINGS_SHORT_SIZE, 0, 64000, 0, 0, 0, 0, 0, 0}, 1, "1", false, 1},
    {"TagsAndCover", 2, {ENCODER_SETTINGS_SIZE, 0, 128000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "4", true, 2},
};

// Our filter as COM makes it from the module beside the program, without a registration.
ComPtr<IBaseFilter> FilterFromModule() {
    ComPtr<IBaseFilter> filter;
    const HMODULE module = LoadLibraryA("scrivane.ax");
    if (!module) {
        ADD_FAILURE() << "scrivane.ax did not load, error " << GetLastError();
        return filter;
    }
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    if (!getClassObject || FAILED(getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, factory.ReceiveVoid()))) {
        ADD_FAILURE() << "no class factory for the filter";
        return filter;
    }
    EXPECT_HR(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReceiveVoid()));
    return filter;
}

std::string Song(WORD channels) {
    const standin::ToolCase input = {"song", 44100, channels, 16, 2.0, {}, 44100, channels};
    return standin::MakeInput(input);
}

HRESULT SetTags(IWMHeaderInfo* header) {
    const Text title = WIDE("Ballad");
    HRESULT hr = header->SetAttribute(0, g_wszWMTitle, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title.c_str()),
                                      WORD((title.size() + 1) * sizeof(WCHAR)));
    if (FAILED(hr)) {
        return hr;
    }
    Text mimeType = WIDE("image/png");
    Text description = WIDE("Cover");
    std::string cover = standin::CoverPng();
    WM_PICTURE picture = {&mimeType[0], 3, &description[0], DWORD(cover.size()), reinterpret_cast<BYTE*>(&cover[0])};
    return header->SetAttribute(0, g_wszWMPicture, WMT_TYPE_BINARY, reinterpret_cast<const BYTE*>(&picture),
                                sizeof(picture));
}

class StandInGraphTest : public ::testing::TestWithParam<GraphCase> {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override {
        _putenv("SCRIVANE_ENCODER_THREADS=");
        CoUninitialize();
    }
};

TEST_P(StandInGraphTest, AnApplicationsGraphWritesTheFileOfTheSettings) {
    const GraphCase& c = GetParam();
    const std::string song = ExecutableDirectory() + "standin-graph-" + c.name + ".wav";
    const std::string output = ExecutableDirectory() + "standin-graph-" + c.name + ".wma";
    std::ofstream(song, std::ios::binary) << Song(c.inputChannels);
    DeleteFileA(output.c_str());
    _putenv((std::string("SCRIVANE_ENCODER_THREADS=") + c.threads).c_str());
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
        ASSERT_HR(S_OK, graph.As(IID_IMediaEvent, events));
        ComPtr<IBaseFilter> filter = FilterFromModule();
        ASSERT_TRUE(filter);
        ASSERT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
        ComPtr<IFileSinkFilter> sink;
        ASSERT_HR(S_OK, filter.As(IID_IFileSinkFilter, sink));
        ASSERT_HR(S_OK, sink->SetFileName(Wide(output).c_str(), nullptr));
        ComPtr<IEncoderConfig> config;
        ASSERT_HR(S_OK, filter.As(IID_IEncoderConfig, config));
        EncoderSettings settings = c.settings;
        ASSERT_HR(S_OK, config->SetEncoderSettings(&settings));
        if (c.overrideChannels) {
            OutputFormatOverride channels = {20, c.overrideChannels, 0, 0, OVERRIDE_CHANNELS};
            ASSERT_HR(S_OK, config->SetOutputFormatOverride(&channels));
        }
        if (c.tagged) {
            ComPtr<IWMHeaderInfo> header;
            ASSERT_HR(S_OK, filter.As(IID_IWMHeaderInfo, header));
            ASSERT_HR(S_OK, SetTags(header.Get()));
        }

        ComPtr<IBaseFilter> source;
        ASSERT_HR(S_OK, graph->AddSourceFilter(Wide(song).c_str(), WIDE("song"), source.Receive()));
        ComPtr<IPin> sourcePin;
        ComPtr<IEnumPins> pins;
        ASSERT_HR(S_OK, source->EnumPins(pins.Receive()));
        ASSERT_HR(S_OK, pins->Next(1, sourcePin.Receive(), nullptr));
        ASSERT_HR(S_OK, graph->Render(sourcePin.Get()));

        ASSERT_HR(S_OK, control->Run());
        LONG code = 0;
        EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
        EXPECT_EQ(code, EC_COMPLETE);
        ASSERT_HR(S_OK, dshowtest::StopAfterTheParserSettles(control.Get()));
    }

    AsfFacts facts;
    std::string problem;
    ASSERT_TRUE(InspectAsf(output, &facts, &problem)) << problem;
    ASSERT_GE(facts.formatBlock.size(), 18u);
    EXPECT_EQ(Word(facts.formatBlock, 0), 0x0161) << "Windows Media Audio 2";
    EXPECT_EQ(Word(facts.formatBlock, 2), c.outputChannels);
    EXPECT_EQ(Dword(facts.formatBlock, 4), 44100u);
    EXPECT_GT(facts.dataPackets, 0u);
    const double seconds = double(facts.playDuration) / 1e7 - double(facts.preroll) / 1e3;
    EXPECT_NEAR(seconds, 2.0, 0.001) << "the song's length";
    if (c.tagged) {
        EXPECT_EQ(facts.contentDescription[u"Title"], u"Ballad");
        const std::vector<uint8_t>& picture = facts.descriptors[u"WM/Picture"].value;
        EXPECT_NE(std::string(picture.begin(), picture.end()).find(standin::CoverPng()), std::string::npos)
            << "the cover's bytes in WM/Picture";
    }
    DeleteFileA(song.c_str());
    DeleteFileA(output.c_str());
}

INSTANTIATE_TEST_SUITE_P(Settings, StandInGraphTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) { return info.param.name; });

} // namespace
