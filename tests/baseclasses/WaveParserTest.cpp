// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's own filters feeding the test sink: the asynchronous file reader and the WAVE parser read a
// generated .wav file, and the sink receives exactly its PCM: Wine's under Wine, the platform's quartz.dll
// on Linux.
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/WaveFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace dshowtest {
namespace {

constexpr GUID CLSID_WaveParser = {
    0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(pins.Receive()))) {
        return pin;
    }
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
            return pin;
        }
    }
    pin.Reset();
    return pin;
}

TEST(WaveParserTest, TheSinkReceivesTheFilesPcm) {
    const LONG objectsBefore = CBaseObject::ObjectsActive();
    WAVEFORMATEX format = PcmFormat(8000, 2);
    std::vector<BYTE> pcm(8000 * 4 / 2); // half a second
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = StreamByte(i);
    }
#ifdef _WIN32
    char directory[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, directory));
    std::string path = std::string(directory) + "scrivane-dshow-test.wav";
#else
    // The C library takes host paths, the platform's reader relative ones too.
    std::string path = "scrivane-dshow-test.wav";
#endif
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    std::string file = PcmWaveHeader(format, static_cast<uint32_t>(pcm.size()));
    file.append(pcm.begin(), pcm.end());
    ASSERT_EQ(file.size(), std::fwrite(file.data(), 1, file.size(), out));
    std::fclose(out);

    TestSink* sink = TestSink::Create();
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ComPtr<IBaseFilter> reader;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reader.ReceiveVoid()));
        ComPtr<IFileSourceFilter> fileSource;
        ASSERT_HR(S_OK, reader.As(IID_IFileSourceFilter, fileSource));
        std::basic_string<WCHAR> widePath(path.begin(), path.end());
        ASSERT_HR(S_OK, fileSource->Load(widePath.c_str(), nullptr));
        ComPtr<IBaseFilter> parser;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_WaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         parser.ReceiveVoid()));
        ASSERT_HR(S_OK, graph->AddFilter(reader.Get(), WIDE("reader")));
        ASSERT_HR(S_OK, graph->AddFilter(parser.Get(), WIDE("parser")));
        ASSERT_HR(S_OK, graph->AddFilter(sink, WIDE("sink")));

        ComPtr<IPin> readerOut;
        ASSERT_HR(S_OK, reader->FindPin(WIDE("Output"), readerOut.Receive()));
        // The parser makes its output pin once its input knows the file.
        ComPtr<IPin> parserIn = PinOf(parser.Get(), PINDIR_INPUT);
        ASSERT_TRUE(parserIn);
        ASSERT_HR(S_OK, graph->ConnectDirect(readerOut.Get(), parserIn.Get(), nullptr));
        ComPtr<IPin> parserOut = PinOf(parser.Get(), PINDIR_OUTPUT);
        ASSERT_TRUE(parserOut);
        ASSERT_HR(S_OK, graph->ConnectDirect(parserOut.Get(), sink->Pin(), nullptr));

        AM_MEDIA_TYPE type;
        ASSERT_HR(S_OK, sink->Pin()->ConnectionMediaType(&type));
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, type.majortype));
        ASSERT_GE(type.cbFormat, 16u);
        EXPECT_EQ(0, std::memcmp(&format, type.pbFormat, 16));
        FreeMediaType(type);

        ComPtr<IMediaControl> control;
        ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
        ComPtr<IMediaEvent> events;
        ASSERT_HR(S_OK, graph.As(IID_IMediaEvent, events));
        ASSERT_HR(S_OK, control->Run());
        LONG code = 0;
        EXPECT_HR(S_OK, events->WaitForCompletion(5000, &code));
        EXPECT_EQ(EC_COMPLETE, code);
        EXPECT_HR(S_OK, StopAfterTheParserSettles(control.Get()));
    }
    std::vector<BYTE> received = sink->Bytes();
    EXPECT_EQ(pcm.size(), received.size());
    EXPECT_TRUE(received == pcm) << "the sink received other bytes than the file's";
    EXPECT_EQ(1, sink->EndOfStreamCalls());
    EXPECT_EQ(0u, sink->Release());
    EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    DeleteFileA(path.c_str());
}

} // namespace
} // namespace dshowtest
