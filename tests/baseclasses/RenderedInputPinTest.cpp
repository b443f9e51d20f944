// SPDX-License-Identifier: LGPL-2.1-or-later
// The end-of-stream completion rule of CRenderedInputPin, seen at the filter itself (a graph manager would
// hide a second EC_COMPLETE): once per run, at once when running, at the next Run when paused, marks cleared
// by activation and end of flush.
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// Drives a sink's input pin by hand and checks after each call how many completion events reach
// the recording graph. The source serves only as the connected peer: its gate is closed, and the
// test calls EndOfStream on the pin itself. One table of steps runs against one sink, so each row
// starts in the state the row before it left, and the rows can't be reordered. After the table,
// the filters are stopped, disconnected, taken out of the graph and released. The second test asks
// a filter that never joined a graph to report an event.
TEST(RenderedInputPinTest, EndOfStreamCompletesOncePerRun) {
    RecordingGraph* graph = RecordingGraph::Create();
    TestSource::Settings settings;
    TestSource* source = TestSource::Create(settings);
    TestSink* sink = TestSink::Create();
    source->CloseGate(); // the test sends end of stream itself
    ASSERT_HR(S_OK, source->JoinFilterGraph(graph, WIDE("source")));
    ASSERT_HR(S_OK, sink->JoinFilterGraph(graph, WIDE("sink")));
    TestSinkPin* input = sink->Pin();
    ASSERT_HR(S_OK, source->Pin()->Connect(input, nullptr));

    struct Step {
        const char* what;
        std::function<HRESULT()> action;
        HRESULT expected;
        // Completions caused by this step alone. The run after the paused end of stream expects 1
        // and the repeated end of stream right after it expects 0, so Take must leave nothing
        // behind for the next row.
        int completions;
    } steps[] = {
        {"end of stream while stopped", [&] { return input->EndOfStream(); }, VFW_E_WRONG_STATE, 0},
        {"pause", [&] { return sink->Pause(); }, S_OK, 0},
        {"end of stream while paused", [&] { return input->EndOfStream(); }, S_OK, 0},
        {"run", [&] { return sink->Run(0); }, S_OK, 1},
        {"second end of stream", [&] { return input->EndOfStream(); }, S_OK, 0},
        {"pause again", [&] { return sink->Pause(); }, S_OK, 0},
        {"run again: a new run", [&] { return sink->Run(0); }, S_OK, 1},
        {"run while running", [&] { return sink->Run(0); }, S_OK, 0},
        {"begin flush", [&] { return input->BeginFlush(); }, S_OK, 0},
        {"end of stream while flushing", [&] { return input->EndOfStream(); }, S_FALSE, 0},
        {"end flush", [&] { return input->EndFlush(); }, S_OK, 0},
        {"end of stream after the flush", [&] { return input->EndOfStream(); }, S_OK, 1},
        {"stop", [&] { return sink->Stop(); }, S_OK, 0},
        {"end of stream after stop", [&] { return input->EndOfStream(); }, VFW_E_WRONG_STATE, 0},
        {"run from stopped: activation cleared the marks", [&] { return sink->Run(0); }, S_OK, 0},
        {"end of stream while running", [&] { return input->EndOfStream(); }, S_OK, 1},
    };
    for (const Step& step : steps) {
        EXPECT_HR(step.expected, step.action()) << step.what;
        std::vector<Event> events = graph->Take();
        EXPECT_EQ(step.completions, CountEvents(events, EC_COMPLETE)) << step.what;
        for (const Event& event : events) {
            EXPECT_EQ(EC_COMPLETE, event.code) << step.what;
            EXPECT_HR(S_OK, HRESULT(event.param1)) << step.what;
            // The cast to IBaseFilter comes before the one to an integer because a base class may
            // lie at another address than the object itself, and the event carries the interface
            // pointer.
            EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sink)), event.param2) << step.what;
        }
    }

    // No graph manager does the teardown here. The sink stops first, since a pin refuses to
    // disconnect while its filter is active, and each end of the connection is disconnected
    // separately.
    ASSERT_HR(S_OK, sink->Stop());
    ASSERT_HR(S_OK, input->Disconnect());
    ASSERT_HR(S_OK, source->Pin()->Disconnect());
    EXPECT_HR(S_OK, sink->JoinFilterGraph(nullptr, nullptr));
    EXPECT_HR(S_OK, source->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(0u, source->Release());
    EXPECT_EQ(0u, sink->Release());
    EXPECT_EQ(0u, graph->Release());
    // An absolute zero, so an object left alive by an earlier test in the same process would fail
    // this one too.
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}

TEST(RenderedInputPinTest, AFilterOutsideAGraphHasNoOneToTell) {
    TestSink* sink = TestSink::Create();
    EXPECT_HR(E_NOTIMPL, sink->NotifyEvent(EC_COMPLETE, S_OK, 0));
    EXPECT_EQ(0u, sink->Release());
}

} // namespace
} // namespace dshowtest
