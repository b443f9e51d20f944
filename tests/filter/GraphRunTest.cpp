// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter in the platform's filter graph (ours on Linux, Wine's under Wine) with the recording runtime:
// a test source runs through it to one EC_COMPLETE with every byte written in order, the state walk opens and
// closes one run per pause from stopped, a refused buffer surfaces as EC_WRITE_FAILED with the run closed,
// and a WAVE file read by the platform's own source and parser is written whole, connected by hand and as
// an application connects it (AddSourceFilter, Render), with the graph's seeking and the results of a run
// without a file name.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "scrivane/IEncoderConfig.h"
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/recording/RecordingRuntime.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/support/WaveFile.h"

namespace {

using namespace filtertest;
using dshowtest::CountEvents;
using dshowtest::DrainEvents;
using dshowtest::Event;
using dshowtest::StreamByte;
using dshowtest::TestSource;

constexpr LONG kWait = 10000; // ms: long enough for a loaded machine, short enough to fail a hang

class GraphRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime->RecordSampleData(TRUE);
        fileName = TestFileName(".wma");
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
        ASSERT_HR(S_OK, graph.As(IID_IMediaEvent, events));
        filter = CreateFilter();
        ComPtr<IFileSinkFilter> sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        ASSERT_HR(S_OK, sink->SetFileName(Wide(fileName).c_str(), nullptr));
        ASSERT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
    }

    void TearDown() override {
        if (control) {
            EXPECT_HR(S_OK, control->Stop());
        }
        control.Reset();
        events.Reset();
        graph.Reset();
        filter.Reset();
        if (source) {
            EXPECT_EQ(0u, source->Release());
        }
        DeleteFileA(fileName.c_str());
        EXPECT_EQ(0, CBaseObject::ObjectsActive()) << "every object of the test is gone";
        EXPECT_EQ(0, runtime->LiveObjects()) << "every runtime object is released";
    }

    // A test source of `samples` buffers of 0.1 s of 16-bit stereo at 44100 Hz, connected to the filter.
    void AddSource(int samples) {
        TestSource::Settings settings;
        settings.format = dshowtest::PcmFormat(44100, 2);
        settings.samples = samples;
        settings.framesPerBuffer = 4410;
        source = TestSource::Create(settings);
        ASSERT_HR(S_OK, graph->AddFilter(source, WIDE("source")));
        ASSERT_HR(S_OK, graph->ConnectDirect(source->Pin(), InputPin(filter.Get()).Get(), nullptr));
    }

    // Events until `code` or the time-out, then whatever follows within a short while.
    std::vector<Event> EventsThrough(LONG code) {
        std::vector<Event> seen;
        Event event;
        while (events->GetEvent(&event.code, &event.param1, &event.param2, kWait) == S_OK) {
            seen.push_back(event);
            events->FreeEventParams(event.code, event.param1, event.param2);
            if (event.code == code) {
                break;
            }
        }
        std::vector<Event> after = DrainEvents(events.Get(), 200);
        seen.insert(seen.end(), after.begin(), after.end());
        return seen;
    }

    // Everything the writer received, in order.
    std::vector<BYTE> WrittenBytes() {
        std::vector<BYTE> bytes;
        for (const std::string& call : runtime.Calls("Writer.WriteSample")) {
            const std::vector<BYTE> data = RecordingRuntime::Bytes(call, "data");
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
        return bytes;
    }

    void ExpectTheWholeStream(int samples) {
        const std::vector<BYTE> bytes = WrittenBytes();
        ASSERT_EQ(bytes.size(), size_t(samples) * source->BufferBytes());
        for (size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], StreamByte(i)) << "byte " << i;
        }
    }

    RecordingRuntime runtime;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IBaseFilter> filter;
    TestSource* source = nullptr;
    std::string fileName;
};

TEST_F(GraphRunTest, RunsToOneCompletionWithEveryByteWritten) {
    AddSource(10);
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(CountEvents(EventsThrough(EC_COMPLETE), EC_COMPLETE), 1);
    ExpectTheWholeStream(10);
    EXPECT_TRUE(runtime.Calls("Writer.EndWriting").empty()) << "the file stays open until the graph stops";
    ASSERT_HR(S_OK, control->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    EXPECT_TRUE(FileExists(fileName));
}

TEST_F(GraphRunTest, EachPauseFromStoppedOpensARunAndEachStopFinishesIt) {
    AddSource(3);
    ASSERT_HR(S_OK, control->Pause());
    EXPECT_EQ(runtime.Calls("Writer.BeginWriting").size(), 1u);
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(CountEvents(EventsThrough(EC_COMPLETE), EC_COMPLETE), 1);
    ASSERT_HR(S_OK, control->Pause());
    EXPECT_TRUE(runtime.Calls("Writer.EndWriting").empty());
    ASSERT_HR(S_OK, control->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);

    runtime->Reset();
    runtime->RecordSampleData(TRUE);
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(CountEvents(EventsThrough(EC_COMPLETE), EC_COMPLETE), 1);
    ASSERT_HR(S_OK, control->Stop());
    EXPECT_EQ(runtime.Calls("Writer.BeginWriting").size(), 1u);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    ExpectTheWholeStream(3);
}

TEST_F(GraphRunTest, ARefusedBufferRaisesWriteFailedAndClosesTheRun) {
    AddSource(10);
    runtime->FailCall("Writer.WriteSample", "", E_FAIL, 3, 1);
    ASSERT_HR(S_OK, control->Run());
    const std::vector<Event> seen = EventsThrough(EC_WRITE_FAILED);
    ASSERT_EQ(CountEvents(seen, EC_WRITE_FAILED), 1);
    for (const Event& event : seen) {
        if (event.code == EC_WRITE_FAILED) {
            EXPECT_EQ(event.param1, 0);
            EXPECT_EQ(event.param2, 0);
        }
    }
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u) << "finished before the graph stops";
    EXPECT_EQ(runtime.Calls("Writer.WriteSample").size(), 4u) << "three written, one refused, none after";
    ASSERT_HR(S_OK, control->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
}

// {D51BD5A1-7548-11CF-A520-0080C77EF58A}: the platform's WAVE parser.
constexpr GUID kWaveParser = {0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

// A PCM WAVE file of 16-bit stereo at 44100 Hz holding `audio`.
void WriteWaveFile(const std::string& name, const std::vector<BYTE>& audio) {
    std::string file = PcmWaveHeader(dshowtest::PcmFormat(44100, 2), static_cast<uint32_t>(audio.size()));
    file.append(audio.begin(), audio.end());
    std::ofstream(name, std::ios::binary) << file;
}

TEST_F(GraphRunTest, AWaveFileThroughThePlatformsParserIsWrittenWhole) {
    std::vector<BYTE> audio(176400 + 1000); // one second and a little more, in no buffer's size
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = StreamByte(i);
    }
    const std::string waveName = TestFileName(".wav");
    WriteWaveFile(waveName, audio);

    ComPtr<IBaseFilter> reader;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reader.ReceiveVoid()));
    ComPtr<IFileSourceFilter> readerFile = Query<IFileSourceFilter>(reader.Get(), IID_IFileSourceFilter);
    ASSERT_HR(S_OK, readerFile->Load(Wide(waveName).c_str(), nullptr));
    ComPtr<IBaseFilter> parser;
    ASSERT_HR(S_OK, CoCreateInstance(kWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     parser.ReceiveVoid()));
    ASSERT_HR(S_OK, graph->AddFilter(reader.Get(), WIDE("reader")));
    ASSERT_HR(S_OK, graph->AddFilter(parser.Get(), WIDE("parser")));
    ASSERT_HR(S_OK, graph->Connect(FirstPin(reader.Get(), PINDIR_OUTPUT).Get(),
                                   FirstPin(parser.Get(), PINDIR_INPUT).Get()));
    ASSERT_HR(S_OK, graph->ConnectDirect(FirstPin(parser.Get(), PINDIR_OUTPUT).Get(),
                                         InputPin(filter.Get()).Get(), nullptr));

    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(CountEvents(EventsThrough(EC_COMPLETE), EC_COMPLETE), 1);
    ASSERT_HR(S_OK, dshowtest::StopAfterTheParserSettles(control.Get()));
    EXPECT_EQ(WrittenBytes(), audio);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    reader.Reset();
    parser.Reset();
    graph.Reset();
    DeleteFileA(waveName.c_str());
}

// What an application writes: the source by AddSourceFilter, the chain by Render to the filter already in
// the graph, the duration from the graph's seeking.
TEST_F(GraphRunTest, AddSourceFilterAndRenderReachTheFilterInTheGraph) {
    std::vector<BYTE> audio(176400 * 2);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = StreamByte(i);
    }
    const std::string waveName = TestFileName(".wav");
    WriteWaveFile(waveName, audio);
    ComPtr<IBaseFilter> reader;
    ASSERT_HR(S_OK, graph->AddSourceFilter(Wide(waveName).c_str(), WIDE("song"), reader.Receive()));
    ASSERT_HR(S_OK, graph->Render(FirstPin(reader.Get(), PINDIR_OUTPUT).Get()));
    ComPtr<IPin> upstream;
    ASSERT_HR(S_OK, InputPin(filter.Get())->ConnectedTo(upstream.Receive()))
        << "the chain ends in our filter";

    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, graph.As(IID_IMediaSeeking, seeking));
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(duration, 20000000) << "two seconds, from the parser upstream";

    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(CountEvents(EventsThrough(EC_COMPLETE), EC_COMPLETE), 1);
    ASSERT_HR(S_OK, dshowtest::StopAfterTheParserSettles(control.Get()));
    EXPECT_EQ(WrittenBytes(), audio);
    reader.Reset();
    graph.Reset();
    DeleteFileA(waveName.c_str());
}

// A start without a usable file name fails, as a failure, and the error object says why. The filter is
// paused by hand: Wine's graph leaves itself in no state to stop after a filter refuses its pause.
TEST_F(GraphRunTest, AStartWithoutAFileNameFailsWithItsCause) {
    ComPtr<IBaseFilter> unnamed = CreateFilter();
    TestSource::Settings settings;
    settings.format = dshowtest::PcmFormat(44100, 2);
    TestSource* own = TestSource::Create(settings);
    ASSERT_HR(S_OK, own->Pin()->Connect(InputPin(unnamed.Get()).Get(), nullptr));
    EXPECT_HR(HRESULT(0x8007007B), unnamed->Pause());
    ComPtr<ISupportErrorInfo> support = Query<ISupportErrorInfo>(unnamed.Get(), IID_ISupportErrorInfo);
    ASSERT_TRUE(support);
    EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IMediaFilter));
    ComPtr<IErrorInfo> info;
    ASSERT_HR(S_OK, GetErrorInfo(0, info.Receive()));
    BSTR description = nullptr;
    ASSERT_HR(S_OK, info->GetDescription(&description));
    EXPECT_NE(Narrow(description).find("no output file is named"), std::string::npos) << Narrow(description);
    SysFreeString(description);
    EXPECT_TRUE(runtime.Calls("Writer.BeginWriting").empty());
    EXPECT_HR(S_OK, unnamed->Stop());
    ASSERT_HR(S_OK, own->Pin()->Disconnect());
    ASSERT_HR(S_OK, InputPin(unnamed.Get())->Disconnect());
    EXPECT_EQ(0u, own->Release());
}

} // namespace
