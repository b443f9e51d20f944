// Shared pieces of the DirectShow tests; also COM for the whole test program.
#include "tests/dshow/TestSupport.h"

#include <memory>
#include <thread>

namespace dshowtest {

namespace {

// The streaming threads of the tests call into the graph directly, so the program lives in the
// multithreaded apartment.
class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

const ::testing::Environment* const g_com = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

} // namespace

bool CallWithTimeout(const std::function<HRESULT()>& call, DWORD milliseconds, HRESULT* result) {
    auto task = std::make_shared<std::packaged_task<HRESULT()>>(call);
    std::future<HRESULT> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready) {
        return false;
    }
    *result = done.get();
    return true;
}

std::vector<Event> DrainEvents(IMediaEvent* events, LONG milliseconds) {
    std::vector<Event> drained;
    Event event;
    while (events->GetEvent(&event.code, &event.param1, &event.param2, milliseconds) == S_OK) {
        drained.push_back(event);
        events->FreeEventParams(event.code, event.param1, event.param2);
    }
    return drained;
}

int CountEvents(const std::vector<Event>& events, LONG code) {
    int count = 0;
    for (const Event& event : events) {
        count += event.code == code;
    }
    return count;
}

ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

RecordingGraph* RecordingGraph::Create() {
    return new RecordingGraph;
}

HRESULT STDMETHODCALLTYPE RecordingGraph::QueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph)) {
        *object = static_cast<IFilterGraph*>(this);
    } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
        *object = static_cast<IMediaEventSink*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE RecordingGraph::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE RecordingGraph::Release() {
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE RecordingGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(Event{code, param1, param2});
    return S_OK;
}

std::vector<Event> RecordingGraph::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Event> taken;
    taken.swap(m_events);
    return taken;
}

} // namespace dshowtest
