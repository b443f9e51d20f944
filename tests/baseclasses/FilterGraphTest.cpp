// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter graph manager itself: names and membership, what RemoveFilter undoes, direct connection
// refusals, the order of state changes, completion once every renderer has completed, the event queue and
// its handle, and the default clock. The same source runs against the platform's graph under Wine.
#include <algorithm>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// The tests build small graphs of TestSource and TestSink filters, drive them through the graph
// manager's COM interfaces, and compare what the calls return with what the filters and the event
// queue show. AddSource and AddSink create a filter, record the test's reference in owned and add
// it to the graph; Connect joins a pair, and control changes the state. Events gathers what
// arrives within a given time, while Completion waits for EC_COMPLETE for up to kWait
// milliseconds. TearDown then checks that the graph has let go of every filter.
constexpr DWORD kWait = 5000;

class FilterGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the graph and the filters exist, so TearDown compares against a clean
        // start.
        objectsBefore = CBaseObject::ObjectsActive();
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ASSERT_HR(S_OK, graph.As(IID_IMediaControl, control));
        ASSERT_HR(S_OK, graph.As(IID_IMediaEventEx, events));
    }

    void TearDown() override {
        // The order matters: streaming ends first, then the three interface pointers let go of the
        // graph, and with it its references to the filters. Only then can the test's own release
        // bring each count to 0.
        EXPECT_HR(S_OK, control->Stop());
        control.Reset();
        events.Reset();
        graph.Reset();
        for (IUnknown* filter : owned) {
            EXPECT_EQ(0u, filter->Release()) << "a reference was left";
        }
        EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    }

    TestSource* AddSource(const char* name, const TestSource::Settings& settings = TestSource::Settings()) {
        TestSource* source = TestSource::Create(settings);
        // Recorded before AddFilter, so TearDown releases the filter even if adding it fails.
        owned.push_back(static_cast<IBaseFilter*>(source));
        // Widens one char to one WCHAR, which is right for plain ASCII names only.
        std::basic_string<WCHAR> wide(name, name + std::char_traits<char>::length(name));
        EXPECT_HR(S_OK, graph->AddFilter(source, wide.c_str()));
        return source;
    }

    TestSink* AddSink(const char* name) {
        TestSink* sink = TestSink::Create();
        owned.push_back(static_cast<IBaseFilter*>(sink));
        std::basic_string<WCHAR> wide(name, name + std::char_traits<char>::length(name));
        EXPECT_HR(S_OK, graph->AddFilter(sink, wide.c_str()));
        return sink;
    }

    // A failed ASSERT leaves only this helper; the calling test is marked as failed but carries
    // on.
    void Connect(TestSource* source, TestSink* sink) {
        ASSERT_HR(S_OK, graph->ConnectDirect(source->Pin(), sink->Pin(), nullptr));
    }

    std::vector<Event> Events(DWORD milliseconds) { return DrainEvents(events.Get(), milliseconds); }
    std::vector<Event> Completion() { return EventsUntil(events.Get(), EC_COMPLETE, kWait); }

    LONG objectsBefore = 0;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    std::vector<IUnknown*> owned; // one reference each, the test's
};

// Gives an empty name if the query fails. A filter outside a graph reports a null pGraph.
std::basic_string<WCHAR> FilterName(IBaseFilter* filter) {
    FILTER_INFO info;
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return std::basic_string<WCHAR>();
    }
    if (info.pGraph) {
        // QueryFilterInfo hands out a counted reference to the graph; keeping it would hold the
        // graph alive past TearDown.
        info.pGraph->Release();
    }
    return info.achName;
}

TEST_F(FilterGraphTest, NamesAreUniqueAndFindTheirFilter) {
    TestSink* first = AddSink("sink");
    TestSink* second = TestSink::Create();
    // Done by hand, because AddSink expects S_OK and this filter is added under a name already
    // taken.
    owned.push_back(static_cast<IBaseFilter*>(second));
    // A success code: the filter does join the graph, but under a changed name, while the first
    // one keeps "sink".
    EXPECT_HR(VFW_S_DUPLICATE_NAME, graph->AddFilter(second, WIDE("sink")));
    EXPECT_NE(FilterName(first), FilterName(second));
    EXPECT_HR(E_POINTER, graph->AddFilter(nullptr, WIDE("none")));

    ComPtr<IBaseFilter> found;
    ASSERT_HR(S_OK, graph->FindFilterByName(WIDE("sink"), found.Receive()));
    EXPECT_EQ(static_cast<IBaseFilter*>(first), found.Get());
    ASSERT_HR(S_OK, graph->FindFilterByName(FilterName(second).c_str(), found.Receive()));
    EXPECT_EQ(static_cast<IBaseFilter*>(second), found.Get());
    // found held the second filter before this call, so an empty pointer shows that no stale
    // result is left.
    EXPECT_HR(VFW_E_NOT_FOUND, graph->FindFilterByName(WIDE("nothing"), found.Receive()));
    EXPECT_FALSE(found);

    ComPtr<IEnumFilters> filters;
    ASSERT_HR(S_OK, graph->EnumFilters(filters.Receive()));
    std::vector<IBaseFilter*> listed;
    IBaseFilter* filter = nullptr;
    // The fetched count may be null because only one filter is asked for at a time.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        listed.push_back(filter);
        // Released at once, since the pointer is used only for comparison and owned keeps the
        // filter alive.
        filter->Release();
    }
    EXPECT_EQ(2u, listed.size());
    EXPECT_EQ(1, std::count(listed.begin(), listed.end(), static_cast<IBaseFilter*>(first)));
    EXPECT_EQ(1, std::count(listed.begin(), listed.end(), static_cast<IBaseFilter*>(second)));
}

TEST_F(FilterGraphTest, RemoveFilterBreaksItsConnectionsAndItsMembership) {
    TestSource* source = AddSource("source");
    TestSink* sink = AddSink("sink");
    Connect(source, sink);
    ASSERT_HR(S_OK, graph->RemoveFilter(sink));
    EXPECT_FALSE(source->Pin()->IsConnected());
    EXPECT_FALSE(sink->Pin()->IsConnected());
    // The filter itself must have been told that it left, not just dropped from the graph's list.
    EXPECT_EQ(nullptr, sink->GetFilterGraph());
    ComPtr<IBaseFilter> found;
    EXPECT_HR(VFW_E_NOT_FOUND, graph->FindFilterByName(WIDE("sink"), found.Receive()));
    EXPECT_TRUE(FAILED(graph->RemoveFilter(sink))) << "no longer a member";
    // The one remaining reference is the test's, kept in owned.
    EXPECT_EQ(1u, RefCount(static_cast<IBaseFilter*>(sink))) << "the graph let go of it";
}

TEST_F(FilterGraphTest, ConnectionsNeedAnOutputPinAndAStoppedGraph) {
    TestSource* source = AddSource("source");
    TestSink* sink = AddSink("sink");
    // An input pin never makes the connection itself.
    EXPECT_HR(VFW_E_INVALID_DIRECTION, sink->Pin()->Connect(source->Pin(), nullptr));
    EXPECT_FALSE(sink->Pin()->IsConnected());
    Connect(source, sink);
    ASSERT_HR(S_OK, control->Pause());
    // A paused graph already counts as not stopped. Any failure code will do here.
    EXPECT_TRUE(FAILED(graph->ConnectDirect(source->Pin(), sink->Pin(), nullptr)));
}

TEST_F(FilterGraphTest, StateChangesReachDownstreamFiltersFirst) {
    // One log shared by both filters, so it records the order between them and not just within
    // each.
    StateLog log;
    TestSource* source = AddSource("source");
    TestSink* sink = AddSink("sink");
    source->SetLog(&log, "source");
    sink->SetLog(&log, "sink");
    Connect(source, sink);
    // The actions are lambdas, so each runs inside the loop and not while the table is built. The
    // sink comes first in each step because a source may deliver as soon as it is paused, and the
    // sink must be ready by then.
    struct Step {
        const char* what;
        std::function<HRESULT()> action;
        std::vector<std::string> expected;
    } steps[] = {
        {"pause", [&] { return control->Pause(); }, {"sink:Pause", "source:Pause"}},
        {"run", [&] { return control->Run(); }, {"sink:Run", "source:Run"}},
        {"pause again", [&] { return control->Pause(); }, {"sink:Pause", "source:Pause"}},
        {"stop", [&] { return control->Stop(); }, {"sink:Stop", "source:Stop"}},
    };
    for (const Step& step : steps) {
        EXPECT_HR(S_OK, step.action()) << step.what;
        // Take has to empty the log as well, as each step expects only its own two entries.
        EXPECT_EQ(step.expected, log.Take()) << step.what;
    }
    OAFilterState state = -1;
    EXPECT_HR(S_OK, control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    // log is a local of this test, but the filters live on and are stopped again in TearDown, so
    // they must forget it first.
    source->SetLog(nullptr, "");
    sink->SetLog(nullptr, "");
}

TEST_F(FilterGraphTest, CompletionWaitsForEveryRenderer) {
    TestSource* first = AddSource("first");
    TestSource* second = AddSource("second");
    TestSink* firstSink = AddSink("first sink");
    TestSink* secondSink = AddSink("second sink");
    Connect(first, firstSink);
    Connect(second, secondSink);
    // Closed before Run, so the second stream cannot end before the graph has been watched with
    // only one complete.
    second->CloseGate();
    ASSERT_HR(S_OK, control->Run());
    ASSERT_TRUE(firstSink->WaitEndOfStream(1, kWait));
    EXPECT_EQ(0, CountEvents(Events(200), EC_COMPLETE)) << "one of two streams is complete";
    second->OpenGate();
    ASSERT_TRUE(secondSink->WaitEndOfStream(1, kWait));
    std::vector<Event> seen = Completion();
    // Completion stops at the first EC_COMPLETE; gathering for another 200 ms is what would reveal
    // a second one.
    std::vector<Event> after = Events(200);
    seen.insert(seen.end(), after.begin(), after.end());
    ASSERT_EQ(1, CountEvents(seen, EC_COMPLETE));
    for (const Event& event : seen) {
        if (event.code == EC_COMPLETE) {
            // The first parameter of EC_COMPLETE carries the status of the completed stream.
            EXPECT_HR(S_OK, HRESULT(event.param1));
        }
    }
}

TEST_F(FilterGraphTest, WithoutDefaultHandlingEveryCompletionPasses) {
    TestSource* first = AddSource("first");
    TestSource* second = AddSource("second");
    TestSink* firstSink = AddSink("first sink");
    TestSink* secondSink = AddSink("second sink");
    Connect(first, firstSink);
    Connect(second, secondSink);
    // From here the graph no longer folds the renderers' completions into one but passes each of
    // them on.
    ASSERT_HR(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
    ASSERT_HR(S_OK, control->Run());
    ASSERT_TRUE(firstSink->WaitEndOfStream(1, kWait));
    ASSERT_TRUE(secondSink->WaitEndOfStream(1, kWait));
    // The second parameter names the renderer that sent the event. Each sink must appear once, so
    // two events from the same sink would fail although the count is right.
    std::vector<LONG_PTR> senders;
    for (const Event& event : Events(500)) {
        if (event.code == EC_COMPLETE) {
            senders.push_back(event.param2);
        }
    }
    ASSERT_EQ(2u, senders.size());
    for (TestSink* sink : {firstSink, secondSink}) {
        EXPECT_EQ(1, std::count(senders.begin(), senders.end(),
                                reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sink))));
    }
    EXPECT_HR(S_OK, events->RestoreDefaultHandling(EC_COMPLETE));
}

TEST_F(FilterGraphTest, WaitForCompletionNeedsARunningGraphAndTimesOut) {
    TestSource* source = AddSource("source");
    TestSink* sink = AddSink("sink");
    Connect(source, sink);
    LONG code = -1;
    // The graph has not been started, so the call is refused at once and does not wait.
    EXPECT_HR(VFW_E_WRONG_STATE, events->WaitForCompletion(0, &code));
    // Holds the stream open, so the 50 ms wait below is bound to time out.
    source->CloseGate();
    ASSERT_HR(S_OK, control->Run());
    EXPECT_HR(E_ABORT, events->WaitForCompletion(50, &code));
    // The timeout overwrites the -1 with 0, so the caller does not see an old code.
    EXPECT_EQ(0, code);
    source->OpenGate();
    EXPECT_HR(S_OK, events->WaitForCompletion(kWait, &code));
    EXPECT_EQ(EC_COMPLETE, code);
}

TEST_F(FilterGraphTest, TheEventHandleIsSignalledWhileEventsWait) {
    OAEVENT handle = 0;
    // The handle still belongs to the graph, so the test waits on it but does not close it.
    ASSERT_HR(S_OK, events->GetEventHandle(&handle));
    HANDLE event = reinterpret_cast<HANDLE>(handle);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    ComPtr<IMediaEventSink> sink;
    ASSERT_HR(S_OK, graph.As(IID_IMediaEventSink, sink));
    // Codes from EC_USER upwards are left to applications, so the graph passes this one through
    // with its parameters, 7 and 8, unchanged.
    ASSERT_HR(S_OK, sink->Notify(EC_USER + 1, 7, 8));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, kWait));
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    ASSERT_HR(S_OK, events->GetEvent(&code, &param1, &param2, 0));
    EXPECT_EQ(EC_USER + 1, code);
    EXPECT_EQ(7, param1);
    EXPECT_EQ(8, param2);
    EXPECT_HR(S_OK, events->FreeEventParams(code, param1, param2));
    // Once GetEvent has found the queue empty the handle is no longer signalled.
    EXPECT_HR(E_ABORT, events->GetEvent(&code, &param1, &param2, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
}

TEST_F(FilterGraphTest, TheDefaultClockIsAFiltersOwnClock) {
    TestSource* source = AddSource("source");
    TestSink* sink = AddSink("sink");
    // Has to come before Pause, which is when the graph chooses its default clock.
    sink->OfferClock();
    Connect(source, sink);
    ASSERT_HR(S_OK, control->Pause());
    ComPtr<IMediaFilter> graphFilter;
    ASSERT_HR(S_OK, graph.As(IID_IMediaFilter, graphFilter));
    ComPtr<IReferenceClock> clock;
    ASSERT_HR(S_OK, graphFilter->GetSyncSource(clock.Receive()));
    EXPECT_EQ(sink->OwnClock(), clock.Get());
    ComPtr<IReferenceClock> sourceClock;
    // The graph hands its choice to every filter, so the source must report the sink's clock too.
    ASSERT_HR(S_OK, source->GetSyncSource(sourceClock.Receive()));
    EXPECT_EQ(sink->OwnClock(), sourceClock.Get());
    ASSERT_HR(S_OK, control->Run());
    EXPECT_EQ(1, CountEvents(Completion(), EC_COMPLETE));
    // TearDown checks that the clock, which holds the sink, let go of it with the graph.
}

TEST_F(FilterGraphTest, WithoutAFilterClockTheGraphUsesTheSystemClock) {
    TestSource* source = AddSource("source");
    TestSink* sink = AddSink("sink");
    Connect(source, sink);
    ASSERT_HR(S_OK, control->Pause());
    ComPtr<IReferenceClock> clock;
    // The sink offered no clock of its own, so whatever it reports here was set by the graph on
    // Pause.
    ASSERT_HR(S_OK, sink->GetSyncSource(clock.Receive()));
    ASSERT_TRUE(clock);
    REFERENCE_TIME first = 0;
    REFERENCE_TIME later = 0;
    clock->GetTime(&first);
    // Gives even a coarse system timer time to advance, as the check below asks for a strictly
    // later time.
    Sleep(20);
    clock->GetTime(&later);
    EXPECT_GT(later, first);
}

} // namespace
} // namespace dshowtest
