// SPDX-License-Identifier: LGPL-2.1-or-later
// The application's graph of the stand-in tests.
#include "tests/standin/ApplicationGraph.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "platform/wmsdk.h"
#include "scrivane/OrvellScrivane.h"
#include "tests/standin/StandInCases.h"
#include "tests/support/dshow/GraphChecks.h"

namespace standin {

namespace {

using Text = std::basic_string<WCHAR>;

// Bounds the wait for one encode, so a stalled graph fails the test instead of hanging it.
constexpr LONG kWait = 30000; // ms

Text Wide(const std::string& text) {
    return Text(text.begin(), text.end()); // the tests' paths are ASCII
}

// The variable stays set after the call; each encode overwrites it from its own row, so no row
// inherits the previous one's thread setting.
void SetThreads(const char* threads) {
#ifdef _WIN32
    _putenv_s("SCRIVANE_ENCODER_THREADS", threads);
#else
    setenv("SCRIVANE_ENCODER_THREADS", threads, 1);
#endif
}

// Our filter as COM makes it from the module beside the program, without a registration.
ComPtr<IBaseFilter> FilterFromModule() {
    // Each failure is recorded here and leaves the returned pointer null, which the caller asserts
    // on. The module stays loaded because the filter's code lives in it.
    ComPtr<IBaseFilter> filter;
    const HMODULE module = LoadLibraryA("scrivane.ax");
    if (!module) {
        ADD_FAILURE() << "scrivane.ax did not load, error " << GetLastError();
        return filter;
    }
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // The step through void (*)() keeps GCC's -Wcast-function-type from warning about the change
    // of signature. A missing export gives null, which is checked before the call.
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

HRESULT SetTags(IWMHeaderInfo* header) {
    const Text title = WIDE("Ballad");
    // Stream 0 makes this an attribute of the whole file. The length is in bytes and counts the
    // terminator: "Ballad" is (6 + 1) * 2 = 14 with two-byte WCHARs.
    HRESULT hr = header->SetAttribute(0, g_wszWMTitle, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title.c_str()),
                                      WORD((title.size() + 1) * sizeof(WCHAR)));
    if (FAILED(hr)) {
        return hr;
    }
    // WM_PICTURE holds pointers into these strings, so they must outlive the SetAttribute call.
    // The size passed there is that of the structure alone; the image's own size travels inside
    // it.
    Text mimeType = WIDE("image/png");
    Text description = WIDE("Cover");
    std::string cover = CoverPng();
    WM_PICTURE picture = {&mimeType[0], 3, &description[0], DWORD(cover.size()), reinterpret_cast<BYTE*>(&cover[0])};
    return header->SetAttribute(0, g_wszWMPicture, WMT_TYPE_BINARY, reinterpret_cast<const BYTE*>(&picture),
                                sizeof(picture));
}

} // namespace

// The last field is the override's channel count where there is one and the input's otherwise:
// WritersConversion takes 2 channels to 1, while StereoCbr keeps 2. A row added or removed changes
// the array size here and in the header.
const GraphCase kGraphCases[6] = {
    {"StereoCbr", 2, {ENCODER_SETTINGS_SIZE, 0, 128000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "1", false, 2},
    {"MonoInput", 1, {ENCODER_SETTINGS_SIZE, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "2", false, 1},
    {"StereoQuality", 2, {ENCODER_SETTINGS_SIZE, 90, 0, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "3", false, 2},
    {"WritersConversion", 2, {ENCODER_SETTINGS_SIZE, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 1, "2", false,
     1},
    {"FiltersConversion", 2, {ENCODER_SETTINGS_SHORT_SIZE, 0, 64000, 0, 0, 0, 0, 0, 0}, 1, "1", false, 1},
    {"TagsAndCover", 2, {ENCODER_SETTINGS_SIZE, 0, 128000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0}, 0, "4", true, 2},
};

// Only the channel count varies; rate, sample width and length are the same for every song.
std::string Song(WORD channels) {
    const ToolCase input = {"song", 44100, channels, 16, kSongSeconds, {}, 44100, channels};
    return MakeInput(input);
}

// Configures the filter first, then connects the source to it, runs the graph to completion and
// stops it. COM must already be initialised on the calling thread. A failed ASSERT returns from
// this function only, so a caller that goes on to read the output has to check for a fatal failure
// itself.
void EncodeThroughGraph(const GraphCase& c, const std::string& songPath, const std::string& outputPath) {
    SetThreads(c.threads);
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
    ASSERT_HR(S_OK, sink->SetFileName(Wide(outputPath).c_str(), nullptr));
    ComPtr<IEncoderConfig> config;
    ASSERT_HR(S_OK, filter.As(IID_IEncoderConfig, config));
    EncoderSettings settings = c.settings;
    ASSERT_HR(S_OK, config->SetEncoderSettings(&settings));
    // Zero skips the call altogether, leaving the filter without any override.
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
    ASSERT_HR(S_OK, graph->AddSourceFilter(Wide(songPath).c_str(), WIDE("song"), source.Receive()));
    ComPtr<IEnumPins> pins;
    ASSERT_HR(S_OK, source->EnumPins(pins.Receive()));
    ComPtr<IPin> sourcePin;
    // The fetched count may be null only because a single pin is asked for.
    ASSERT_HR(S_OK, pins->Next(1, sourcePin.Receive(), nullptr));
    // Render tries the filters already in the graph before registered ones, which is why ours is
    // added beforehand.
    ASSERT_HR(S_OK, graph->Render(sourcePin.Get()));

    ASSERT_HR(S_OK, control->Run());
    LONG code = 0;
    // EXPECT rather than ASSERT, so that a timeout or an error event still reaches the stop below.
    EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_HR(S_OK, dshowtest::StopAfterTheParserSettles(control.Get()));
}

} // namespace standin
