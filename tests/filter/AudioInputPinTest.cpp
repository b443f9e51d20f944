// SPDX-License-Identifier: LGPL-2.1-or-later
// The audio input pin with the recording runtime behind it: the media types it takes, the run it opens and
// closes with the filter's state, the samples it writes and drops, the clock it feeds, end of stream with
// its one EC_COMPLETE, flushing, and the closed run after a refused buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "scrivane/IWriterFlag.h"
#include "scrivane/IEncoderConfig.h"
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/recording/RecordingRuntime.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using namespace filtertest;
using dshowtest::CountEvents;
using dshowtest::Event;
using dshowtest::RecordingGraph;
using dshowtest::TestSource;

constexpr DWORD kWait = 5000; // ms: long enough for a loaded machine, short enough to fail a hang
constexpr REFERENCE_TIME kSecond = 10000000;

// 16-bit stereo at 44100 Hz: one second is 176400 bytes.
WAVEFORMATEX Stereo44k() {
    return dshowtest::PcmFormat(44100, 2);
}

class PinTest : public ::testing::Test {
protected:
    void SetUp() override {
        filter = CreateFilter();
        pin = InputPin(filter.Get());
        ASSERT_HR(S_OK, pin->QueryInterface(IID_IMemInputPin, memInput.ReceiveVoid()));
        graph = RecordingGraph::Create();
        ASSERT_HR(S_OK, filter->JoinFilterGraph(graph, WIDE("writer")));
        TestSource::Settings settings;
        settings.format = Stereo44k();
        source = TestSource::Create(settings);
        fileName = TestFileName(".wma");
        runtime->RecordSampleData(TRUE);
    }

    void TearDown() override {
        if (filter) {
            EXPECT_HR(S_OK, filter->Stop());
            EXPECT_HR(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
        }
        source->Pin()->Disconnect();
        if (pin) {
            pin->Disconnect();
        }
        memInput.Reset();
        pin.Reset();
        filter.Reset();
        EXPECT_EQ(0u, source->Release());
        EXPECT_EQ(0u, graph->Release());
        DeleteFileA(fileName.c_str());
        EXPECT_EQ(0, CBaseObject::ObjectsActive()) << "every object of the test is gone";
        EXPECT_EQ(0, runtime->LiveObjects()) << "every runtime object is released";
    }

    void SetFileName(const std::string& name) {
        ComPtr<IFileSinkFilter> sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        ASSERT_HR(S_OK, sink->SetFileName(Wide(name).c_str(), nullptr));
    }

    // Connects the source's output to the pin, with the source's type and allocator.
    void Connect() {
        CMediaType type = source->Type();
        ASSERT_HR(S_OK, source->Pin()->Connect(pin.Get(), &type));
    }

    // Named, connected and paused: a run is open.
    void OpenRun() {
        SetFileName(fileName);
        Connect();
        ASSERT_HR(S_OK, filter->Pause());
        ASSERT_EQ(runtime.Calls("Writer.BeginWriting").size(), 1u);
    }

    ComPtr<IReferenceClock> Clock() { return Query<IReferenceClock>(filter.Get(), IID_IReferenceClock); }

    REFERENCE_TIME ClockTime() {
        REFERENCE_TIME time = -1;
        Clock()->GetTime(&time);
        return time;
    }

    HRESULT Receive(IMediaSample* sample) {
        HRESULT hr = E_UNEXPECTED;
        IMemInputPin* input = memInput.Get();
        EXPECT_TRUE(
            dshowtest::CallWithTimeout([input, sample] { return input->Receive(sample); }, kWait, &hr))
            << "Receive blocked";
        return hr;
    }

    std::vector<std::string> Written() { return runtime.Calls("Writer.WriteSample"); }

    RecordingRuntime runtime;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> pin;
    ComPtr<IMemInputPin> memInput;
    RecordingGraph* graph = nullptr;
    TestSource* source = nullptr;
    std::string fileName;
};

struct AcceptanceCase {
    const char* name;
    const GUID* majorType;
    WORD formatTag;
    WORD bitsPerSample;
    WORD channels;
    DWORD samplesPerSecond;
    ULONG formatLength; // 0: no format block
    bool accepted;
};

class AcceptanceTest : public PinTest, public ::testing::WithParamInterface<AcceptanceCase> {};

TEST_P(AcceptanceTest, TakesAudioWithAUsableWaveFormat) {
    const AcceptanceCase& c = GetParam();
    WAVEFORMATEX format = Stereo44k();
    format.wFormatTag = c.formatTag;
    format.wBitsPerSample = c.bitsPerSample;
    format.nChannels = c.channels;
    format.nSamplesPerSec = c.samplesPerSecond;
    CMediaType type(c.majorType);
    if (c.formatLength) {
        std::vector<BYTE> block(c.formatLength);
        std::memcpy(block.data(), &format, std::min<size_t>(c.formatLength, sizeof format));
        type.SetFormat(block.data(), c.formatLength);
    }
    EXPECT_HR(c.accepted ? S_OK : S_FALSE, pin->QueryAccept(&type));
    EXPECT_HR(c.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, pin->ReceiveConnection(source->Pin(), &type));
    ComPtr<IPin> peer;
    EXPECT_HR(c.accepted ? S_OK : VFW_E_NOT_CONNECTED, pin->ConnectedTo(peer.Receive()));
}

// Subtype and format type stay GUID_NULL throughout: only the major type and the format block count.
INSTANTIATE_TEST_SUITE_P(
    Types, AcceptanceTest,
    ::testing::Values(
        AcceptanceCase{"Pcm16Stereo44k", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 16, 2, 44100, 18, true},
        AcceptanceCase{"FourBits", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 4, 2, 44100, 18, false},
        AcceptanceCase{"NoChannels", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 16, 0, 44100, 18, false},
        AcceptanceCase{"RateZero", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 16, 2, 0, 18, false},
        AcceptanceCase{"Video", &MEDIATYPE_Video, WAVE_FORMAT_PCM, 16, 2, 44100, 18, false},
        AcceptanceCase{"NoFormatBlock", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 16, 2, 44100, 0, false},
        AcceptanceCase{"NotPcmButPlausible", &MEDIATYPE_Audio, 0x0055, 8, 1, 8000, 18, true},
        // A block too short for wBitsPerSample is refused rather than read past its end.
        AcceptanceCase{"FifteenByteBlock", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 16, 2, 44100, 15, false},
        AcceptanceCase{"SixteenByteBlock", &MEDIATYPE_Audio, WAVE_FORMAT_PCM, 16, 2, 44100, 16, true}),
    [](const ::testing::TestParamInfo<AcceptanceCase>& info) { return std::string(info.param.name); });

// The run's start reads a whole WAVEFORMATEX: a shorter block connects but does not start.
TEST_F(PinTest, ASixteenByteFormatBlockConnectsButDoesNotPause) {
    SetFileName(fileName);
    WAVEFORMATEX format = Stereo44k();
    CMediaType type(&MEDIATYPE_Audio);
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), 16);
    ASSERT_HR(S_OK, pin->ReceiveConnection(source->Pin(), &type));
    EXPECT_HR(E_FAIL, filter->Pause());
    FILTER_STATE state = State_Running;
    EXPECT_HR(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(runtime.Calls("Writer.BeginWriting").empty());
}

TEST_F(PinTest, PausingAnUnconnectedFilterOpensNoRun) {
    SetFileName(fileName);
    EXPECT_HR(S_OK, filter->Pause());
    EXPECT_HR(S_OK, filter->Run(0));
    EXPECT_TRUE(runtime.Log().empty());
}

struct NoRunCase {
    const char* name;
    size_t nameLength; // 0: no name set
};

class NoRunTest : public PinTest, public ::testing::WithParamInterface<NoRunCase> {};

// Without a usable name the filter refuses to pause, as a failure, and nothing reaches the runtime.
TEST_P(NoRunTest, RefusesToPause) {
    if (GetParam().nameLength) {
        std::string name = "C:\\";
        name.append(GetParam().nameLength - name.size(), 'n');
        SetFileName(name);
    }
    Connect();
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), filter->Pause());
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), filter->Run(0));
    EXPECT_TRUE(runtime.Log().empty());
}

const NoRunCase kNoRunCases[] = {
    {"NoName", 0},
#ifdef _WIN32
    // Stored, but one byte too long for the ANSI name of the file (Linux stores no name it cannot use).
    {"NameOf260", 260},
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, NoRunTest, ::testing::ValuesIn(kNoRunCases),
                         [](const ::testing::TestParamInfo<NoRunCase>& info) {
                             return std::string(info.param.name);
                         });

struct ReceiveCase {
    const char* name;
    LONG length;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    HRESULT timeResult;
    bool nullPointer;
    bool written;
    REFERENCE_TIME clockAdvance;
};

class ReceiveTest : public PinTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTest, WritesOrDropsAndMovesTheClockBySampleTime) {
    const ReceiveCase& c = GetParam();
    ComPtr<IReferenceClock> clock = Clock();
    OpenRun();
    TestSample sample(c.length, c.start, c.stop);
    if (c.timeResult != S_OK) {
        sample.Untimed(c.timeResult);
    }
    if (c.nullPointer) {
        sample.NullPointer();
    }
    EXPECT_HR(S_OK, Receive(&sample));
    const std::vector<std::string> written = Written();
    ASSERT_EQ(written.size(), c.written ? 1u : 0u);
    if (c.written) {
        EXPECT_EQ(RecordingRuntime::Bytes(written[0], "data"), sample.Data())
            << "the whole sample, unchanged";
    }
    EXPECT_EQ(ClockTime(), c.clockAdvance);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ReceiveTest,
    ::testing::Values(ReceiveCase{"OneSecond", 176400, 0, kSecond, S_OK, false, true, kSecond},
                      ReceiveCase{"StopEqualsStart", 1764, 500, 500, S_OK, false, false, 0},
                      ReceiveCase{"StopBeforeStart", 1764, 500, 400, S_OK, false, false, 0},
                      ReceiveCase{"NoData", 0, 0, 100, S_OK, false, false, 0},
                      ReceiveCase{"NegativeLength", -4, 0, 100, S_OK, false, false, 0},
                      ReceiveCase{"NullBuffer", 1764, 0, 100, S_OK, true, false, 0},
                      // The bytes of a sample without time stamps are audio all the same.
                      ReceiveCase{"Untimed", 1764, 0, 0, VFW_E_SAMPLE_TIME_NOT_SET, false, true, 0},
                      ReceiveCase{"StartOnly", 1764, 700, 701, VFW_S_NO_STOP_TIME, false, true, 1}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST_F(PinTest, SamplesWhileStoppedAreDroppedButMoveAnExistingClock) {
    SetFileName(fileName);
    Connect();
    TestSample before(400, 0, 100);
    EXPECT_HR(S_OK, Receive(&before)) << "no clock yet";
    ComPtr<IReferenceClock> clock = Clock();
    TestSample sample(400, 0, 100);
    EXPECT_HR(S_OK, Receive(&sample));
    EXPECT_TRUE(runtime.Log().empty());
    EXPECT_EQ(ClockTime(), 100);
}

TEST_F(PinTest, AnswersTheStreamingQuestionsAsASynchronousSink) {
    EXPECT_HR(S_FALSE, memInput->ReceiveCanBlock());
    EXPECT_HR(S_OK, pin->NewSegment(0, kSecond, 2.0));
    ULONG count = 0;
    EXPECT_HR(E_NOTIMPL, pin->QueryInternalConnections(nullptr, &count));
    EXPECT_HR(E_POINTER, memInput->Receive(nullptr));
}

TEST_F(PinTest, TheStateWalkOpensARunPerPauseFromStopped) {
    OpenRun();
    ASSERT_HR(S_OK, filter->Run(0));
    ASSERT_HR(S_OK, filter->Pause());
    TestSample sample(1764, 0, 100000);
    EXPECT_HR(S_OK, Receive(&sample));
    EXPECT_TRUE(runtime.Calls("Writer.EndWriting").empty()) << "running to paused keeps the run open";
    ASSERT_HR(S_OK, filter->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    EXPECT_HR(S_OK, Receive(&sample));
    EXPECT_EQ(Written().size(), 1u) << "stopped: dropped";

    ASSERT_HR(S_OK, filter->Run(0)) << "from stopped, Run pauses first";
    EXPECT_EQ(runtime.Calls("Writer.BeginWriting").size(), 2u);
    EXPECT_HR(S_OK, Receive(&sample));
    EXPECT_EQ(Written().size(), 2u);
    ASSERT_HR(S_OK, filter->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 2u);
}

TEST_F(PinTest, EndOfStreamCompletesOnceAndLeavesTheFileOpen) {
    ComPtr<IReferenceClock> clock = Clock();
    OpenRun();
    ASSERT_HR(S_OK, filter->Run(0));
    TestSample sample(1764, 0, 100000);
    ASSERT_HR(S_OK, Receive(&sample));
    EXPECT_EQ(ClockTime(), 100000);
    EXPECT_HR(S_OK, pin->EndOfStream());
    EXPECT_HR(S_OK, pin->EndOfStream());
    std::vector<Event> events = graph->Take();
    ASSERT_EQ(CountEvents(events, EC_COMPLETE), 1);
    EXPECT_EQ(events[0].param1, S_OK);
    EXPECT_EQ(events[0].param2, reinterpret_cast<LONG_PTR>(filter.Get()));
    REFERENCE_TIME time = -1;
    EXPECT_HR(S_FALSE, clock->GetTime(&time)) << "back to 0 at end of stream";
    EXPECT_EQ(time, 0);
    EXPECT_TRUE(runtime.Calls("Writer.EndWriting").empty());
    ASSERT_HR(S_OK, filter->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
}

TEST_F(PinTest, EndOfStreamWhilePausedCompletesAtTheNextRun) {
    OpenRun();
    EXPECT_HR(S_OK, pin->EndOfStream());
    EXPECT_EQ(CountEvents(graph->Take(), EC_COMPLETE), 0);
    ASSERT_HR(S_OK, filter->Run(0));
    EXPECT_EQ(CountEvents(graph->Take(), EC_COMPLETE), 1);
}

TEST_F(PinTest, EndOfStreamWhileStoppedIsRefused) {
    Connect();
    EXPECT_HR(VFW_E_WRONG_STATE, pin->EndOfStream());
    EXPECT_TRUE(graph->Take().empty());
}

TEST_F(PinTest, AFlushKeepsTheRunAndTheClockTime) {
    ComPtr<IReferenceClock> clock = Clock();
    OpenRun();
    ASSERT_HR(S_OK, filter->Run(0));
    TestSample first(1764, 0, 100000);
    ASSERT_HR(S_OK, Receive(&first));
    ASSERT_HR(S_OK, pin->BeginFlush());
    ASSERT_HR(S_OK, pin->EndFlush());
    EXPECT_EQ(ClockTime(), 100000);
    // Flushing cleared end of stream too: the next one completes again.
    TestSample second(1764, 100000, 200000);
    ASSERT_HR(S_OK, Receive(&second));
    EXPECT_EQ(ClockTime(), 200000);
    EXPECT_HR(S_OK, pin->EndOfStream());
    EXPECT_EQ(CountEvents(graph->Take(), EC_COMPLETE), 1);
    EXPECT_EQ(Written().size(), 2u);
    EXPECT_EQ(runtime.Calls("Writer.BeginWriting").size(), 1u) << "into the same file";
}

TEST_F(PinTest, ARefusedBufferRaisesWriteFailedAndClosesTheRun) {
    ComPtr<IReferenceClock> clock = Clock();
    OpenRun();
    ASSERT_HR(S_OK, filter->Run(0));
    TestSample good(1764, 0, 100000);
    ASSERT_HR(S_OK, Receive(&good));
    runtime->FailCall("Writer.WriteSample", "", E_FAIL, 0, 1);
    TestSample refused(1764, 100000, 200000);
    EXPECT_HR(E_FAIL, Receive(&refused));
    std::vector<Event> events = graph->Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_WRITE_FAILED);
    EXPECT_EQ(events[0].param1, 0);
    EXPECT_EQ(events[0].param2, 0);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u) << "the file is finished at once";
    EXPECT_EQ(ClockTime(), 100000) << "the refused sample does not count";

    TestSample later(1764, 200000, 300000);
    EXPECT_HR(S_OK, Receive(&later));
    EXPECT_EQ(Written().size(), 2u) << "dropped until the next run";
    ASSERT_HR(S_OK, filter->Stop());
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
    ASSERT_HR(S_OK, filter->Pause());
    EXPECT_EQ(runtime.Calls("Writer.BeginWriting").size(), 2u) << "a new run opens";
}

TEST_F(PinTest, AFailingStartLeavesTheFilterStopped) {
    runtime->FailCall("Writer.BeginWriting", "", E_FAIL, 0, -1);
    SetFileName(fileName);
    Connect();
    EXPECT_HR(E_FAIL, filter->Pause());
    EXPECT_HR(E_FAIL, filter->Run(0));
    FILTER_STATE state = State_Running;
    EXPECT_HR(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(state, State_Stopped);
}

// Destroying the filter object with a run open finishes the file.
TEST_F(PinTest, ReleasingTheLastReferenceFinishesAnOpenRun) {
    OpenRun();
    TestSample sample(1764, 0, 100000);
    ASSERT_HR(S_OK, Receive(&sample));
    // The source's connection holds the pin, which is the filter's; it goes first.
    ASSERT_HR(S_OK, source->Pin()->Disconnect());
    memInput.Reset();
    pin.Reset();
    EXPECT_HR(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
    ASSERT_TRUE(runtime.Calls("Writer.EndWriting").empty());
    EXPECT_EQ(filter.Detach()->Release(), 0u);
    EXPECT_EQ(runtime.Calls("Writer.Flush").size(), 1u);
    EXPECT_EQ(runtime.Calls("Writer.EndWriting").size(), 1u);
}

// The writer flag is recorded and changes nothing: two runs with different flags give the same calls.
TEST_F(PinTest, TheWriterFlagDoesNotChangeTheOutput) {
    ComPtr<IWriterFlag> flag = Query<IWriterFlag>(filter.Get(), IID_IWriterFlag);
    SetFileName(fileName);
    Connect();
    std::vector<std::vector<std::string>> logs;
    for (DWORD value : {0u, 0xFFFFFFFFu}) {
        ASSERT_HR(S_OK, flag->SetWriterFlag(value));
        runtime->Reset();
        runtime->RecordSampleData(TRUE);
        ASSERT_HR(S_OK, filter->Pause());
        TestSample sample(1764, 0, 100000);
        ASSERT_HR(S_OK, Receive(&sample));
        ASSERT_HR(S_OK, filter->Stop());
        logs.push_back(runtime.Log());
    }
    EXPECT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
