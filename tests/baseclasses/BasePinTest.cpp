// SPDX-License-Identifier: LGPL-2.1-or-later
// The base classes' pins, as the test source and sink connected and run through the platform's filter graph
// manager: connection and its refusals, allocator negotiation, the state walk with samples in flight,
// flushing, end of stream and its one EC_COMPLETE, the pass-through of seeking, and no reference left at the
// end.
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

constexpr DWORD kWait = 5000; // ms: long enough for a loaded machine, short enough to fail a hang

class BasePinTest : public ::testing::Test {
protected:
    void SetUp() override {
        objectsBefore = CBaseObject::ObjectsActive();
        Build(TestSource::Settings());
    }

    void Build(const TestSource::Settings& settings) {
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
        ASSERT_HR(S_OK, graph.As(IID_IMediaEventEx, events));
        source = TestSource::Create(settings);
        sink = TestSink::Create();
        ASSERT_HR(S_OK, graph->AddFilter(source, WIDE("source")));
        ASSERT_HR(S_OK, graph->AddFilter(sink, WIDE("sink")));
        output = source->Pin();
        input = sink->Pin();
    }

    void Connect() { ASSERT_HR(S_OK, graph->ConnectDirect(output, input, nullptr)); }

    void TearDown() override {
        if (control) {
            EXPECT_HR(S_OK, control->Stop());
        }
        control.Reset();
        events.Reset();
        graph.Reset();
        // The graph released the filters when it went; only the test's own references are left.
        EXPECT_EQ(0u, source->Release());
        EXPECT_EQ(0u, sink->Release());
        EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    }

    // Events until EC_COMPLETE or the time-out; then whatever follows within a short while.
    std::vector<Event> EventsThroughCompletion() {
        std::vector<Event> seen = EventsUntil(events.Get(), EC_COMPLETE, kWait);
        std::vector<Event> after = DrainEvents(events.Get(), 100);
        seen.insert(seen.end(), after.begin(), after.end());
        return seen;
    }

    // A sample of the source's allocator, filled with `n`-th buffer of the stream.
    ComPtr<IMediaSample> SourceSample(int n) {
        ComPtr<IMediaSample> sample;
        EXPECT_HR(S_OK, output->Allocator()->GetBuffer(sample.Receive(), nullptr, nullptr, AM_GBF_NOWAIT));
        if (!sample) {
            return sample;
        }
        REFERENCE_TIME start = n * source->BufferDuration();
        REFERENCE_TIME stop = start + source->BufferDuration();
        sample->SetTime(&start, &stop);
        sample->SetActualDataLength(source->BufferBytes());
        return sample;
    }

    HRESULT ReceiveOnThread(IMediaSample* sample) {
        HRESULT hr = E_FAIL;
        ComPtr<IMemInputPin> memInput;
        EXPECT_HR(S_OK, input->QueryInterface(IID_IMemInputPin, memInput.ReceiveVoid()));
        IMemInputPin* pin = memInput.Get();
        EXPECT_TRUE(CallWithTimeout([pin, sample] { return pin->Receive(sample); }, kWait, &hr))
            << "Receive blocked";
        return hr;
    }

    void ExpectWholeStream() {
        const int samples = source->Config().samples;
        ASSERT_TRUE(sink->WaitReceived(samples, kWait));
        std::vector<TestSink::Received> received = sink->Samples();
        ASSERT_EQ(size_t(samples), received.size());
        for (int n = 0; n < samples; ++n) {
            EXPECT_HR(S_OK, received[n].timeResult);
            EXPECT_EQ(n * source->BufferDuration(), received[n].start) << "sample " << n;
            EXPECT_EQ((n + 1) * source->BufferDuration(), received[n].stop) << "sample " << n;
            EXPECT_EQ(source->BufferBytes(), received[n].length) << "sample " << n;
        }
        std::vector<BYTE> bytes = sink->Bytes();
        ASSERT_EQ(size_t(samples) * source->BufferBytes(), bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(StreamByte(i), bytes[i]) << "byte " << i;
        }
    }

    LONG objectsBefore = 0;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    TestSource* source = nullptr;
    TestSink* sink = nullptr;
    TestSourcePin* output = nullptr;
    TestSinkPin* input = nullptr;
};

TEST_F(BasePinTest, ConnectsWithTheSourcesTypeAndTheSinksAllocator) {
    Connect();
    ComPtr<IPin> peer;
    ASSERT_HR(S_OK, input->ConnectedTo(peer.Receive()));
    EXPECT_EQ(static_cast<IPin*>(output), peer.Get());
    ASSERT_HR(S_OK, output->ConnectedTo(peer.Receive()));
    EXPECT_EQ(static_cast<IPin*>(input), peer.Get());

    AM_MEDIA_TYPE type;
    ASSERT_HR(S_OK, input->ConnectionMediaType(&type));
    EXPECT_TRUE(CMediaType(type) == source->Type());
    FreeMediaType(type);

    // The source took the sink's allocator and got the buffers it asked for.
    ComPtr<IMemInputPin> memInput;
    ASSERT_HR(S_OK, input->QueryInterface(IID_IMemInputPin, memInput.ReceiveVoid()));
    ComPtr<IMemAllocator> allocator;
    ASSERT_HR(S_OK, memInput->GetAllocator(allocator.Receive()));
    EXPECT_EQ(allocator.Get(), output->Allocator());
    EXPECT_EQ(source->Config().buffers, output->AgreedProperties().cBuffers);
    EXPECT_GE(output->AgreedProperties().cbBuffer, source->BufferBytes());
    EXPECT_HR(S_OK, memInput->ReceiveCanBlock()) << "a renderer may block";
}

TEST_F(BasePinTest, RefusesTypesSecondConnectionsAndConnectionsWhileActive) {
    WAVEFORMATEX pcm = PcmFormat(8000, 1);
    CMediaType video = AudioType(pcm);
    video.SetType(&MEDIATYPE_Video);
    CMediaType shortFormat = AudioType(pcm);
    shortFormat.SetFormat(reinterpret_cast<const BYTE*>(&pcm), 14);
    CMediaType noFormat = AudioType(pcm);
    noFormat.ResetFormatBuffer();

    struct Case {
        const char* name;
        const CMediaType* type;
    } refused[] = {
        {"video", &video}, {"format block of 14 bytes", &shortFormat}, {"no format block", &noFormat}};
    for (const Case& c : refused) {
        EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, input->ReceiveConnection(output, c.type)) << c.name;
        EXPECT_HR(S_FALSE, input->QueryAccept(c.type)) << c.name;
        EXPECT_FALSE(input->IsConnected()) << c.name;
    }
    CMediaType good = source->Type();
    EXPECT_HR(S_OK, input->QueryAccept(&good));

    // Pins of one direction do not connect.
    TestSink* other = TestSink::Create();
    EXPECT_HR(VFW_E_INVALID_DIRECTION, input->ReceiveConnection(other->Pin(), &good));

    Connect();
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, input->ReceiveConnection(output, &good));
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, output->Connect(input, &good));

    // A filter that is not stopped takes no connection and keeps the one it has.
    ASSERT_HR(S_OK, other->Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, other->Pin()->ReceiveConnection(output, &good));
    ASSERT_HR(S_OK, other->Stop());
    EXPECT_EQ(0u, other->Release());

    ASSERT_HR(S_OK, control->Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, input->Disconnect());
    ASSERT_HR(S_OK, control->Stop());
    EXPECT_HR(S_OK, graph->Disconnect(input));
    EXPECT_HR(S_OK, graph->Disconnect(output));
    EXPECT_HR(S_FALSE, input->Disconnect());
    AM_MEDIA_TYPE none;
    EXPECT_HR(VFW_E_NOT_CONNECTED, input->ConnectionMediaType(&none));
}

// The source's CheckMediaType answers S_FALSE for every type but its own; asking, connecting and being
// connected to all give the same refusal.
TEST_F(BasePinTest, ATypeCheckedWithSFalseIsRefusedEverywhere) {
    CMediaType other = AudioType(PcmFormat(16000, 1));
    ASSERT_FALSE(other == source->Type());
    EXPECT_HR(S_FALSE, output->QueryAccept(&other));
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, output->Connect(input, &other));
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, output->ReceiveConnection(input, &other));
    EXPECT_FALSE(output->IsConnected());
    EXPECT_FALSE(input->IsConnected());

    CMediaType own = source->Type();
    EXPECT_HR(S_OK, output->QueryAccept(&own));
}

TEST_F(BasePinTest, RunDeliversTheTimedStreamAndCompletesOnce) {
    Connect();
    ASSERT_HR(S_OK, control->Run());
    std::vector<Event> seen = EventsThroughCompletion();
    EXPECT_EQ(1, CountEvents(seen, EC_COMPLETE));
    ExpectWholeStream();
    EXPECT_EQ(1, sink->EndOfStreamCalls());

    // A second end of stream in the same run is no second completion.
    EXPECT_HR(S_OK, input->EndOfStream());
    EXPECT_EQ(0, CountEvents(DrainEvents(events.Get(), 200), EC_COMPLETE));

    OAFilterState state = -1;
    EXPECT_HR(S_OK, control->GetState(kWait, &state));
    EXPECT_EQ(State_Running, state);
}

TEST_F(BasePinTest, WaitForCompletionReturnsWithTheCompletion) {
    Connect();
    LONG code = 0;
    ASSERT_HR(S_OK, control->Run());
    EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    ExpectWholeStream();
}

TEST_F(BasePinTest, EndOfStreamWhilePausedCompletesAtTheNextRun) {
    Connect();
    ASSERT_HR(S_OK, control->Pause());
    ASSERT_TRUE(sink->WaitEndOfStream(1, kWait));
    EXPECT_EQ(0, CountEvents(DrainEvents(events.Get(), 200), EC_COMPLETE)) << "completion while paused";
    ExpectWholeStream();

    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));

    // Pausing and running again is a new run, which completes again.
    ASSERT_HR(S_OK, control->Pause());
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));
}

TEST_F(BasePinTest, PauseRunAndPauseWithSamplesInFlight) {
    Connect();
    source->CloseGate();
    ASSERT_HR(S_OK, control->Pause());
    source->OpenGate(3);
    ASSERT_TRUE(sink->WaitReceived(3, kWait)); // a paused renderer takes samples
    ASSERT_HR(S_OK, control->Run());
    source->OpenGate(3);
    ASSERT_TRUE(sink->WaitReceived(6, kWait));
    ASSERT_HR(S_OK, control->Pause());
    source->OpenGate();
    ASSERT_TRUE(sink->WaitEndOfStream(1, kWait));
    EXPECT_EQ(0, CountEvents(DrainEvents(events.Get(), 200), EC_COMPLETE));
    ExpectWholeStream();
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));
}

TEST_F(BasePinTest, StopReleasesABlockedReceiveAndTheNextRunStartsOver) {
    Connect();
    sink->Hold();
    ASSERT_HR(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitBlocked(kWait));
    IMediaControl* media = control.Get();
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(CallWithTimeout([media] { return media->Stop(); }, kWait, &hr)) << "Stop blocked";
    EXPECT_HR(S_OK, hr);
    EXPECT_FALSE(source->WaitEndOfStreamSent(0));

    // Stopped: the sink refuses samples and end of stream at once.
    sink->ReleaseHold();
    sink->ClearRecord();
    EXPECT_HR(VFW_E_WRONG_STATE, input->EndOfStream());

    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));
    ExpectWholeStream();
}

TEST_F(BasePinTest, FlushingRefusesSamplesUntilTheEndOfFlushClearsTheMarks) {
    Connect();
    sink->Hold();
    ASSERT_HR(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitBlocked(kWait));

    // Flushing lets the waiting sample go; the next one is refused with S_FALSE, and the source stops.
    ASSERT_HR(S_OK, input->BeginFlush());
    ASSERT_TRUE(source->WaitDelivered(2, kWait));
    EXPECT_HR(S_FALSE, source->LastReceiveResult());
    EXPECT_HR(S_FALSE, input->EndOfStream());
    sink->ReleaseHold();

    ComPtr<IMediaSample> sample = SourceSample(0);
    ASSERT_TRUE(sample);
    EXPECT_HR(S_FALSE, ReceiveOnThread(sample.Get()));

    ASSERT_HR(S_OK, input->EndFlush());
    size_t before = sink->Samples().size();
    EXPECT_HR(S_OK, ReceiveOnThread(sample.Get()));
    EXPECT_EQ(before + 1, sink->Samples().size());
    sample.Reset();

    EXPECT_HR(S_OK, input->EndOfStream());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));
}

TEST_F(BasePinTest, StoppedAndUnconnectedPinsRefuseSamplesAtOnce) {
    ComPtr<IMemInputPin> memInput;
    ASSERT_HR(S_OK, input->QueryInterface(IID_IMemInputPin, memInput.ReceiveVoid()));
    ComPtr<IMemAllocator> allocator;
    ASSERT_HR(S_OK, CreateMemoryAllocator(allocator.Receive()));
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_HR(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0));

    EXPECT_HR(VFW_E_NOT_CONNECTED, ReceiveOnThread(sample.Get()));
    EXPECT_HR(VFW_E_NOT_CONNECTED, input->EndOfStream());
    Connect();
    EXPECT_HR(VFW_E_WRONG_STATE, ReceiveOnThread(sample.Get()));
    EXPECT_TRUE(sink->Samples().empty());
    sample.Reset();
    EXPECT_HR(S_OK, allocator->Decommit());
}

TEST_F(BasePinTest, ARefusedTypeOnASampleIsARuntimeErrorUntilStopped) {
    Connect();
    source->CloseGate();
    ASSERT_HR(S_OK, control->Run());
    ComPtr<IMediaSample> sample = SourceSample(0);
    ASSERT_TRUE(sample);
    CMediaType video(&MEDIATYPE_Video);
    ASSERT_HR(S_OK, sample->SetMediaType(&video));
    EXPECT_HR(VFW_E_INVALIDMEDIATYPE, ReceiveOnThread(sample.Get()));
    std::vector<Event> seen = DrainEvents(events.Get(), 500);
    EXPECT_EQ(1, CountEvents(seen, EC_ERRORABORT));

    ASSERT_HR(S_OK, sample->SetMediaType(nullptr));
    EXPECT_HR(VFW_E_RUNTIME_ERROR, ReceiveOnThread(sample.Get()));
    EXPECT_HR(VFW_E_RUNTIME_ERROR, input->EndOfStream());
    sample.Reset();

    ASSERT_HR(S_OK, control->Stop());
    source->OpenGate();
    sink->ClearRecord();
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));
    ExpectWholeStream();
}

TEST_F(BasePinTest, SeekingPassesThroughToTheUpstreamPin) {
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, sink->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()));
    LONGLONG duration = 0;
    EXPECT_HR(E_NOTIMPL, seeking->GetDuration(&duration)) << "not connected";

    Connect();
    ASSERT_HR(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(source->Config().samples * source->BufferDuration(), duration);
    LONGLONG current = 1000;
    LONGLONG stop = 5000;
    ASSERT_HR(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning));
    LONGLONG gotCurrent = 0;
    LONGLONG gotStop = 0;
    ASSERT_HR(S_OK, output->GetPositions(&gotCurrent, &gotStop));
    EXPECT_EQ(1000, gotCurrent);
    EXPECT_EQ(5000, gotStop);
    GUID format;
    ASSERT_HR(S_OK, seeking->GetTimeFormat(&format));
    EXPECT_TRUE(IsEqualGUID(TIME_FORMAT_MEDIA_TIME, format));

    // The upstream pin has no IMediaPosition.
    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, sink->QueryInterface(IID_IMediaPosition, position.ReceiveVoid()));
    REFTIME length = 0;
    EXPECT_HR(E_NOTIMPL, position->get_Duration(&length));
}

TEST_F(BasePinTest, FiltersKnowTheirGraphNameAndPins) {
    FILTER_INFO info;
    ASSERT_HR(S_OK, sink->QueryFilterInfo(&info));
    EXPECT_EQ(std::basic_string<WCHAR>(WIDE("sink")), info.achName);
    ASSERT_TRUE(info.pGraph);
    EXPECT_TRUE(ComPtr<IUnknown>(info.pGraph).Get());
    info.pGraph->Release();

    ComPtr<IPin> pin;
    EXPECT_HR(S_OK, sink->FindPin(WIDE("In"), pin.Receive()));
    EXPECT_EQ(static_cast<IPin*>(input), pin.Get());
    EXPECT_HR(VFW_E_NOT_FOUND, sink->FindPin(WIDE("Out"), pin.Receive()));
    EXPECT_FALSE(pin);

    PIN_INFO pinInfo;
    ASSERT_HR(S_OK, input->QueryPinInfo(&pinInfo));
    EXPECT_EQ(static_cast<IBaseFilter*>(sink), pinInfo.pFilter);
    EXPECT_EQ(PINDIR_INPUT, pinInfo.dir);
    EXPECT_EQ(std::basic_string<WCHAR>(WIDE("In")), pinInfo.achName);
    pinInfo.pFilter->Release();
    LPWSTR id = nullptr;
    ASSERT_HR(S_OK, input->QueryId(&id));
    EXPECT_EQ(std::basic_string<WCHAR>(WIDE("In")), id);
    CoTaskMemFree(id);

    ComPtr<IEnumPins> pins;
    ASSERT_HR(S_OK, sink->EnumPins(pins.Receive()));
    IPin* got[2] = {};
    ULONG fetched = 0;
    EXPECT_HR(S_FALSE, pins->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(static_cast<IPin*>(input), got[0]);
    got[0]->Release();
    EXPECT_HR(S_FALSE, pins->Skip(1));
    EXPECT_HR(S_OK, pins->Reset());
    EXPECT_HR(S_OK, pins->Skip(1));
    ComPtr<IEnumPins> clone;
    ASSERT_HR(S_OK, pins->Clone(clone.Receive()));
    EXPECT_HR(S_FALSE, clone->Next(1, got, &fetched));

    // The sink proposes no types; the source proposes its own.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_HR(S_OK, input->EnumMediaTypes(types.Receive()));
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_HR(S_FALSE, types->Next(1, &type, &fetched));
    EXPECT_EQ(0u, fetched);
    ASSERT_HR(S_OK, output->EnumMediaTypes(types.Receive()));
    ASSERT_HR(S_OK, types->Next(1, &type, nullptr));
    EXPECT_TRUE(CMediaType(*type) == source->Type());
    DeleteMediaType(type);
}

TEST_F(BasePinTest, TheGraphsClockReachesEveryFilter) {
    Connect();
    ComPtr<IMediaFilter> graphFilter;
    ASSERT_HR(S_OK, graph.As(IID_IMediaFilter, graphFilter));
    ComPtr<IReferenceClock> clock;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                     clock.ReceiveVoid()));
    ASSERT_HR(S_OK, graphFilter->SetSyncSource(clock.Get()));
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(source), static_cast<IBaseFilter*>(sink)}) {
        ComPtr<IReferenceClock> got;
        ASSERT_HR(S_OK, filter->GetSyncSource(got.Receive()));
        EXPECT_EQ(clock.Get(), got.Get());
    }
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(EventsThroughCompletion(), EC_COMPLETE));
    REFERENCE_TIME streamTime = -1;
    EXPECT_HR(S_OK, sink->StreamTime(&streamTime));
    EXPECT_GE(streamTime, -10000000) << "the stream time is the clock's time since the start";
    ASSERT_HR(S_OK, control->Stop());
    ASSERT_HR(S_OK, graphFilter->SetSyncSource(nullptr));
    ComPtr<IReferenceClock> none;
    ASSERT_HR(S_OK, sink->GetSyncSource(none.Receive()));
    EXPECT_FALSE(none);
}

} // namespace
} // namespace dshowtest
