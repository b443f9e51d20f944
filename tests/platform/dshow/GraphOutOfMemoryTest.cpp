// SPDX-License-Identifier: LGPL-2.1-or-later
// The Linux platform's graph manager and filter mapper when memory runs out: each method is called with its
// first, second, third, ... allocation failing until one call needs no more than it was allowed, and every
// answer is its success or an out-of-memory result, never an exception. This program replaces the global
// operator new, so it runs alone.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>

#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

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
// The non-throwing forms too, so every allocation of the program comes from the same place (and a runtime
// such as AddressSanitizer sees each block freed the way it was made).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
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

// {6A1F3C60-4B7E-4D61-9A0C-2E517D9013A1}
constexpr GUID CLSID_Registered = {
    0x6a1f3c60, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};

// A filter with one PCM output pin, as the mapper registers it.
HRESULT RegisterTestFilter(IFilterMapper2* mapper, IMoniker** moniker) {
    static const REGPINTYPES pcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
    REGFILTERPINS2 pin;
    const REGFILTER2 record = OneOutputPinRecord(MERIT_NORMAL, &pcm, &pin);
    return mapper->RegisterFilter(CLSID_Registered, WIDE("Registered"), moniker, nullptr, nullptr, &record);
}

// A connected source and sink in a graph, a sink outside it, and the mapper with one filter registered,
// built while allocations succeed.
struct Graph {
    Graph() {
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         graph.ReceiveVoid());
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                         mapper.ReceiveVoid());
        if (mapper) {
            RegisterTestFilter(mapper.Get(), nullptr);
        }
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
        if (mapper) {
            mapper->UnregisterFilter(nullptr, nullptr, CLSID_Registered);
        }
    }
    ComPtr<IGraphBuilder> graph;
    ComPtr<IFilterMapper2> mapper;
    TestSource* source = nullptr;
    TestSink* sink = nullptr;
    TestSink* outsider = nullptr;
};

struct Call {
    const char* name;
    HRESULT success;
    std::function<HRESULT(Graph&)> call;
};

// E_OUTOFMEMORY, or the registry's ERROR_NOT_ENOUGH_MEMORY that the mapper passes on as an HRESULT.
bool OutOfMemory(HRESULT hr) {
    return hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
}

void PrintTo(const Call& call, std::ostream* out) {
    *out << call.name;
}

class GraphOutOfMemoryTest : public ::testing::TestWithParam<Call> {};

TEST_P(GraphOutOfMemoryTest, AnswersOutOfMemoryInsteadOfThrowing) {
    const Call& c = GetParam();
    for (long allowed = 0;; ++allowed) {
        Graph graph;
        ASSERT_TRUE(graph.graph && graph.mapper);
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
        EXPECT_TRUE(hr == c.success || OutOfMemory(hr))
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

// A filter the graph could not take must not think it joined: it would keep a graph that forgot it.
HRESULT AddFilter(Graph& g) {
    const HRESULT hr = g.graph->AddFilter(g.outsider, WIDE("outsider"));
    FILTER_INFO info;
    if (FAILED(hr) && SUCCEEDED(g.outsider->QueryFilterInfo(&info)) && info.pGraph) {
        info.pGraph->Release();
        return E_FAIL;
    }
    return hr;
}

// The last reference goes: the graph stops and takes its filters out. Without memory for the filters' pin
// enumerators their connection stays (E_OUTOFMEMORY here); with it, it is broken.
HRESULT LeaveGraph(Graph& g) {
    g.graph.Reset();
    return g.sink->Pin()->IsConnected() || g.source->Pin()->IsConnected() ? E_OUTOFMEMORY : S_OK;
}

HRESULT RegisterFilter(Graph& g) {
    ComPtr<IMoniker> moniker;
    return RegisterTestFilter(g.mapper.Get(), moniker.Receive());
}

// Enumerates the match and reads each moniker's name through its property bag.
HRESULT FindFilters(Graph& g) {
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = g.mapper->EnumMatchingFilters(monikers.Receive(), 0, FALSE, 0, FALSE, 0, nullptr, nullptr,
                                               nullptr, FALSE, TRUE, 0, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid());
        if (FAILED(hr)) {
            return hr;
        }
        VARIANT name = {};
        name.vt = VT_EMPTY;
        hr = bag->Read(WIDE("FriendlyName"), &name, nullptr);
        if (SUCCEEDED(hr)) {
            SysFreeString(name.bstrVal);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, GraphOutOfMemoryTest,
    ::testing::Values(Call{"GetState", S_OK, GetState}, Call{"Notify", S_OK, Notify},
                      Call{"EnumFilters", S_OK, EnumFilters},
                      Call{"SetDefaultSyncSource", S_OK, SetDefaultSyncSource},
                      Call{"RemoveFilter", S_OK, RemoveFilter}, Call{"AddFilter", S_OK, AddFilter},
                      Call{"LeaveGraph", S_OK, LeaveGraph}, Call{"RegisterFilter", S_OK, RegisterFilter},
                      Call{"FindFilters", S_OK, FindFilters}),
    [](const ::testing::TestParamInfo<Call>& info) { return std::string(info.param.name); });

} // namespace
} // namespace dshowtest
