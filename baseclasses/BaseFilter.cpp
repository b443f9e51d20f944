// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseFilter: state machine, pins, graph membership, sync source and events.
#include "baseclasses/BaseFilter.h"

#include <new>

#include "baseclasses/BasePin.h"
#include "baseclasses/EnumPins.h"
#include "platform/ComGuard.h"

CBaseFilter::CBaseFilter(LPCSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID classId, HRESULT* /*phr*/)
    : CUnknown(name, outer), m_tStart(0), m_pLock(lock), m_clsid(classId), m_State(State_Stopped),
      m_runNumber(0), m_lastRunNumber(0), m_pinVersion(1), m_pGraph(nullptr), m_pSink(nullptr) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IBaseFilter)) {
        *object = static_cast<IBaseFilter*>(this);
    } else if (IsEqualIID(riid, IID_IMediaFilter)) {
        *object = static_cast<IMediaFilter*>(this);
    } else if (IsEqualIID(riid, IID_IPersist)) {
        *object = static_cast<IPersist*>(this);
    } else {
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* classId) {
    if (!classId) {
        return E_POINTER;
    }
    *classId = m_clsid;
    return S_OK;
}

void CBaseFilter::DeactivatePins(int count) {
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && pin->IsConnected()) {
            pin->Inactive();
        }
    }
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    m_runNumber = 0;
    // Stopped first: a streaming thread that calls in now is refused and winds down while the pins are
    // deactivated.
    FILTER_STATE previous = m_State.exchange(State_Stopped);
    if (previous == State_Stopped) {
        return S_OK;
    }
    HRESULT result = S_OK;
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin || !pin->IsConnected()) {
            continue;
        }
        HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
        }
    }
    return result;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) {
                continue;
            }
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                DeactivatePins(i);
                return hr;
            }
        }
    }
    m_runNumber = 0;
    m_State = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    m_tStart = start;
    if (m_State == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (m_State == State_Running) {
        return S_OK;
    }
    // The run's number is in place before the pins hear of the run, so an end of stream arriving meanwhile
    // is reported exactly once: by the pin's Run or by the end of stream, whichever comes second.
    if (++m_lastRunNumber <= 0) {
        m_lastRunNumber = 1;
    }
    m_runNumber = m_lastRunNumber;
    m_State = State_Running;
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin || !pin->IsConnected()) {
            continue;
        }
        HRESULT hr = pin->Run(start);
        if (FAILED(hr)) {
            m_runNumber = 0;
            m_State = State_Paused;
            return hr;
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD /*milliseconds*/, FILTER_STATE* state) {
    if (!state) {
        return E_POINTER;
    }
    *state = m_State;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    m_pClock.Assign(clock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *clock = m_pClock.CopyOut();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) {
        return E_POINTER;
    }
    auto* enumerator = new (std::nothrow) CEnumPins(this);
    if (!enumerator) {
        *pins = nullptr;
        return E_OUTOFMEMORY;
    }
    *pins = enumerator;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!pin || !id) {
        return E_POINTER;
    }
    *pin = nullptr;
    CAutoLock lock(m_pLock);
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate && candidate->Name() == id) {
            candidate->AddRef();
            *pin = candidate;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    size_t length = m_name.copy(info->achName, MAX_FILTER_NAME - 1);
    info->achName[length] = 0;
    info->pGraph = m_pGraph;
    if (m_pGraph) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    // The name is copied first: without the memory for it the filter stays where it was.
    HRESULT hr = GuardedCall([&] {
        m_name = graph && name ? name : std::basic_string<WCHAR>();
        return S_OK;
    });
    if (FAILED(hr)) {
        return hr;
    }
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // The graph outlives the filter's membership, so its sink is kept without a reference: holding one
        // would make a cycle with the graph's reference on the filter.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            m_pSink = sink;
            sink->Release();
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* /*vendorInfo*/) {
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink) {
        return E_NOTIMPL;
    }
    if (code == EC_COMPLETE && param2 == 0) {
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* time) {
    if (!time) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (!m_pClock) {
        return VFW_E_NO_CLOCK;
    }
    HRESULT hr = m_pClock->GetTime(time);
    if (FAILED(hr)) {
        return hr;
    }
    *time -= m_tStart;
    return S_OK;
}
