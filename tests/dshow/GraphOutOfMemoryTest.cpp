// The Linux platform's graph manager when memory runs out: each method is called with its first, second,
// third, ... allocation failing until one call needs no more than it was allowed, and every answer is its
// success or E_OUTOFMEMORY, never an exception. Leaving the graph under failing allocations still takes every
// filter out. This program replaces the global operator new, so it runs alone.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>

#include "tests/dshow/TestFilters.h"
#include "tests/dshow/TestSupport.h"

namespace {

// Allocations still allowed before they fail; -1 while no failure is armed.
std::atomic<long> g_allowed{-1};
std::atomic<bool> g_failed{false};

void* Allocate(std::size_t size) {
    long left = g_allowed.load();
    while (left > 0 && !g_allowed.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        g_failed = true;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace dshowtest {
namespace {

// A connected source and sink in a graph, and a sink outside it, built while allocations succeed.
struct Graph {
    Graph() {
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         graph.ReceiveVoid());
        source = TestSource::Create(TestSource::Settings());
        sink = TestSink::Create();
        outsider = TestSink::Create();
        if (graph) {
            graph->AddFilter(source, WIDE("source"));
            graph->AddFilter(sink, WIDE("sink"));
            graph->ConnectDirect(source->Pin(), sink->Pin(), nullptr);
        }
    }
    // A graph that could not enumerate the pins for lack of memory leaves the connection, which holds the
    // filters' references both ways.
    ~Graph() {
        graph.Reset();
        source->Pin()->Disconnect();
        sink->Pin()->Disconnect();
        source->Release();
        sink->Release();
        outsider->Release();
    }
    ComPtr<IGraphBuilder> graph;
    TestSource* source = nullptr;
    TestSink* sink = nullptr;
    TestSink* outsider = nullptr;
};

struct Call {
    const char* name;
    HRESULT success;
    std::function<HRESULT(Graph&)> call;
};

void PrintTo(const Call& call, std::ostream* out) {
    *out << call.name;
}

class GraphOutOfMemoryTest : public ::testing::TestWithParam<Call> {};

TEST_P(GraphOutOfMemoryTest, AnswersOutOfMemoryInsteadOfThrowing) {
    const Call& c = GetParam();
    for (long allowed = 0;; ++allowed) {
        Graph graph;
        ASSERT_TRUE(graph.graph);
        g_failed = false;
        g_allowed = allowed;
        HRESULT hr = E_UNEXPECTED;
        bool threw = false;
        try {
            hr = c.call(graph);
        } catch (...) {
            threw = true;
        }
        g_allowed = -1;
        ASSERT_FALSE(threw) << "an exception left " << c.name << " with " << allowed
                            << " allocations allowed";
        if (!g_failed) {
            EXPECT_HR(c.success, hr) << "with every allocation granted";
            break;
        }
        EXPECT_TRUE(hr == c.success || hr == E_OUTOFMEMORY)
            << c.name << " answered " << Hr{hr} << " with " << allowed << " allocations allowed";
    }
}

HRESULT GetState(Graph& g) {
    ComPtr<IMediaFilter> filter;
    g.graph.As(IID_IMediaFilter, filter);
    FILTER_STATE state;
    return filter->GetState(0, &state);
}

HRESULT Notify(Graph& g) {
    ComPtr<IMediaEventSink> sink;
    g.graph.As(IID_IMediaEventSink, sink);
    return sink->Notify(EC_USER, 0, 0);
}

HRESULT EnumFilters(Graph& g) {
    ComPtr<IEnumFilters> filters;
    return g.graph->EnumFilters(filters.Receive());
}

HRESULT SetDefaultSyncSource(Graph& g) {
    return g.graph->SetDefaultSyncSource();
}

HRESULT RemoveFilter(Graph& g) {
    return g.graph->RemoveFilter(g.sink);
}

HRESULT AddFilter(Graph& g) {
    return g.graph->AddFilter(g.outsider, WIDE("outsider"));
}

// The last reference goes: the graph stops and takes its filters out. Without memory for the filters' pin
// enumerators their connection stays (E_OUTOFMEMORY here); with it, it is broken.
HRESULT LeaveGraph(Graph& g) {
    g.graph.Reset();
    return g.sink->Pin()->IsConnected() || g.source->Pin()->IsConnected() ? E_OUTOFMEMORY : S_OK;
}

INSTANTIATE_TEST_SUITE_P(Methods, GraphOutOfMemoryTest,
                         ::testing::Values(Call{"GetState", S_OK, GetState}, Call{"Notify", S_OK, Notify},
                                           Call{"EnumFilters", S_OK, EnumFilters},
                                           Call{"SetDefaultSyncSource", S_OK, SetDefaultSyncSource},
                                           Call{"RemoveFilter", S_OK, RemoveFilter},
                                           Call{"AddFilter", S_OK, AddFilter},
                                           Call{"LeaveGraph", S_OK, LeaveGraph}),
                         [](const ::testing::TestParamInfo<Call>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace dshowtest
