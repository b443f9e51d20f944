// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared pieces of the DirectShow tests.
#include "tests/support/dshow/GraphChecks.h"

#include <memory>
#include <thread>

namespace dshowtest {

// Gives the tests time-limited calls, event lists read from a graph, and an object that stands
// where a filter's graph would and keeps what it is notified of. CallWithTimeout moves a call to a
// worker thread and waits on its future. DrainEvents and EventsUntil share one polling loop and
// differ only in the predicate that ends it. RecordingGraph collects events under its mutex from
// whichever thread sends them, until Take removes them.
bool CallWithTimeout(const std::function<HRESULT()>& call, DWORD milliseconds, HRESULT* result) {
    // The worker shares ownership of the task, which therefore survives this function's return
    // after a time-out. Whatever the call itself refers to must live as long.
    auto task = std::make_shared<std::packaged_task<HRESULT()>>(call);
    std::future<HRESULT> done = task->get_future();
    std::thread worker([task] { (*task)(); });
    // On time-out *result is left unwritten.
    if (done.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready) {
        worker.detach();
        return false;
    }
    // Joined, not detached: under Wine a thread created while a detached one is still ending was seen
    // never to start, so each call's thread is gone before the next call makes one.
    worker.join();
    *result = done.get();
    return true;
}

HRESULT StopAfterTheParserSettles(IMediaControl* control) {
#ifdef _WIN32
    constexpr DWORD kSettleMs = 250;
    Sleep(kSettleMs);
#endif
    return control->Stop();
}

namespace {

// Events until the predicate says stop or the time runs out.
std::vector<Event> CollectEvents(IMediaEvent* events, DWORD milliseconds,
                                 const std::function<bool(LONG)>& last) {
    std::vector<Event> seen;
    // One fixed deadline, so events and retries don't extend the window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The cast truncates toward zero, so left turns negative only a full millisecond past the
        // deadline, and a zero time-out normally still polls the queue.
        if (left.count() < 0) {
            return seen;
        }
        Event event;
        if (events->GetEvent(&event.code, &event.param1, &event.param2, LONG(left.count())) != S_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        seen.push_back(event);
        // The list keeps the raw parameter values. One that was a string or an interface pointer
        // may be compared afterwards but not dereferenced.
        events->FreeEventParams(event.code, event.param1, event.param2);
        if (last(event.code)) {
            return seen;
        }
    }
}

} // namespace

std::vector<Event> DrainEvents(IMediaEvent* events, DWORD milliseconds) {
    return CollectEvents(events, milliseconds, [](LONG) { return false; });
}

std::vector<Event> EventsUntil(IMediaEvent* events, LONG code, DWORD milliseconds) {
    return CollectEvents(events, milliseconds, [code](LONG seen) { return seen == code; });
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

// Both bases derive from IUnknown, so IUnknown is answered through IFilterGraph each time: COM
// identity needs one pointer value.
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
    // The count is kept in a local because the object may be gone by the return.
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

REGFILTER2 OneOutputPinRecord(DWORD merit, const REGPINTYPES* type, REGFILTERPINS2* pin) {
    *pin = REGFILTERPINS2();
    pin->dwFlags = REG_PINFLAG_B_OUTPUT;
    pin->nMediaTypes = 1;
    pin->lpMediaType = type;
    REGFILTER2 record = {};
    // Version 2 selects the cPins2 and rgPins2 members of the record's union.
    record.dwVersion = 2;
    record.dwMerit = merit;
    record.cPins2 = 1;
    record.rgPins2 = pin;
    return record;
}

} // namespace dshowtest
