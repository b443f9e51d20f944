// SPDX-License-Identifier: LGPL-2.1-or-later
// encode-wave IN.wav OUT.wma: a WAV file into a Windows Media Audio file through the Orvell Scrivane
// filter, in a DirectShow graph built the documented way.
#include "platform/initguid.h" // in one file of the program: defines the GUIDs the headers declare

#include <cstdio>
#include <string>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "platform/wmsdk.h"
#include <scrivane/IEncoderConfig.h>
#include <scrivane/OrvellScrivane.h>

namespace {

std::basic_string<WCHAR> Wide(const char* text) {
    std::basic_string<WCHAR> wide(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 0);
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], int(wide.size()));
    return wide;
}

// Says what failed: the error object's sentence when the call left one, and the code.
int Fail(const char* step, HRESULT hr) {
    std::string cause;
    ComPtr<IErrorInfo> info;
    BSTR description = nullptr;
    if (GetErrorInfo(0, info.Receive()) == S_OK && SUCCEEDED(info->GetDescription(&description))) {
        char text[1024] = {};
        WideCharToMultiByte(CP_ACP, 0, description, -1, text, sizeof text - 1, nullptr, nullptr);
        cause = std::string(": ") + text;
        SysFreeString(description);
    }
    std::fprintf(stderr, "encode-wave: %s failed (0x%08X)%s\n", step, unsigned(hr), cause.c_str());
    return 1;
}

int Encode(const char* input, const char* output) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> writer;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.ReceiveVoid());
    if (FAILED(hr)) {
        return Fail("creating the filter graph", hr);
    }
    // The filter by its class ID, once scrivane-regsvr has registered scrivane.ax.
    hr = CoCreateInstance(CLSID_OrvellScrivane, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          writer.ReceiveVoid());
    if (FAILED(hr) || FAILED(hr = graph->AddFilter(writer.Get(), SCRIVANE_FILTER_NAME))) {
        return Fail("adding Orvell Scrivane", hr);
    }

    // The file, the settings and the tags. Nothing is written before the graph runs.
    ComPtr<IFileSinkFilter> sink;
    ComPtr<IEncoderConfig> config;
    ComPtr<IWMHeaderInfo> tags;
    writer.As(IID_IFileSinkFilter, sink);
    writer.As(IID_IEncoderConfig, config);
    writer.As(IID_IWMHeaderInfo, tags);
    if (FAILED(hr = sink->SetFileName(Wide(output).c_str(), nullptr))) {
        return Fail("naming the output", hr);
    }
    EncoderSettings settings = {ENCODER_SETTINGS_SIZE, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0};
    if (FAILED(hr = config->SetEncoderSettings(&settings))) {
        return Fail("setting 64 kb/s", hr);
    }
    const WCHAR title[] = WIDE("An example");
    if (FAILED(hr = tags->SetAttribute(0, g_wszWMTitle, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title),
                                       sizeof title))) {
        return Fail("setting the title", hr);
    }

    // The source the file's contents call for, and the chain from it to the filter already in the graph.
    ComPtr<IBaseFilter> source;
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(hr = graph->AddSourceFilter(Wide(input).c_str(), WIDE("source"), source.Receive()))) {
        return Fail("opening the input", hr);
    }
    source->EnumPins(pins.Receive());
    if (pins->Next(1, pin.Receive(), nullptr) != S_OK || FAILED(hr = graph->Render(pin.Get()))) {
        return Fail("connecting the input to the filter", hr);
    }

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaSeeking> seeking;
    graph.As(IID_IMediaControl, control);
    graph.As(IID_IMediaEvent, events);
    graph.As(IID_IMediaSeeking, seeking);
    if (FAILED(hr = control->Run())) {
        control->Stop();
        return Fail("starting the run", hr); // the filter's error object names the cause
    }
    LONGLONG duration = 0;
    seeking->GetDuration(&duration);
    LONG code = 0;
    while (events->WaitForCompletion(500, &code) == E_ABORT) {
        LONGLONG position = 0;
        seeking->GetCurrentPosition(&position);
        std::fprintf(stderr, "\r%.1f of %.1f s", position / 1e7, duration / 1e7);
    }
    // The file is finished when the graph stops; a failure to finish it arrives as EC_WRITE_FAILED then.
    control->Stop();
    LONG event = 0;
    LONG_PTR first = 0, second = 0;
    while (code == EC_COMPLETE && events->GetEvent(&event, &first, &second, 0) == S_OK) {
        events->FreeEventParams(event, first, second);
        if (event == EC_WRITE_FAILED) {
            code = event;
        }
    }
    if (code != EC_COMPLETE) {
        std::fprintf(stderr, "\nencode-wave: the run ended with event 0x%X\n", unsigned(code));
        return 1;
    }
    std::fprintf(stderr, "\nencode-wave: wrote %s\n", output);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: encode-wave IN.wav OUT.wma\n");
        return 2;
    }
    // A multithreaded apartment: the filter's calls come from the graph's streaming thread too.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return 1;
    }
    const int status = Encode(argv[1], argv[2]);
    CoUninitialize();
    return status;
}
